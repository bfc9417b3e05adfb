// The second half of every frame: what the user did outside the panels,
// then the window's fixed furniture in a fixed order, the plan in the
// middle, and the windows that are open.

#include "ui/core/frame.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/connect_ui.hpp"
#include "ui/core/context.hpp"
#include "ui/core/menu_bar.hpp"
#include "ui/core/notice_window.hpp"
#include "ui/core/proposal_bar.hpp"
#include "ui/core/shortcuts.hpp"
#include "ui/core/status_bar.hpp"
#include "ui/core/toolbar.hpp"
#include "ui/core/window_place.hpp"
#include "ui/inspector/developer_ui.hpp"
#include "ui/inspector/inspector.hpp"
#include "ui/inspector/properties_ui.hpp"
#include "ui/modules/module_wizard_ui.hpp"
#include "ui/palette/combo_ui.hpp"
#include "ui/palette/palette.hpp"
#include "ui/plan_objects/layers_ui.hpp"
#include "ui/run/run_ui.hpp"
#include "ui/terrain/frame_grid_ui.hpp"
#include "ui/terrain/profile_panel.hpp"
#include "ui/terrain/strip_panel.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/windows/inventories_window.hpp"
#include "ui/windows/own_models_ui.hpp"
#include "ui/windows/parts_window.hpp"
#include "ui/windows/photos_window.hpp"
#include "ui/windows/print_ui.hpp"
#include "ui/windows/problems_ui.hpp"
#include "ui/windows/report_window.hpp"
#include "ui/windows/rules_window.hpp"
#include "ui/windows/settings_ui.hpp"
#include "ui/windows/start_ui.hpp"
#include "ui/windows/substructure_ui.hpp"

namespace cv::gui {

namespace {

using ui::PanelSpec;
using ui::Side;

ImU32 colour(const ImVec4 &c) {
    return ImGui::ColorConvertFloat4ToU32(c);
}

// One panel of the table: opened, filled by `body` when it has room, closed.
template <class Body> void panel(const PanelSpec &spec, Body body) {
    ui::PanelLayout &layout = ui::context().panels;
    if (layout.begin_panel(spec))
        body();
    layout.end_panel();
}

void settings_window(App &app);
void shortcuts_window(App &app);

void draw_panels(App &app) {
    ui::Context &ctx = ui::context();
    ctx.dark = app.dark_mode();
    const style::Theme &theme = style::theme(ctx.dark);
    const bool plan_shown = app.start_screen == StartScreen::Closed;

    // 1. Dropped files: the first one, when the plan may be replaced.
    if (!app.input.dropped.empty() && !app.dialog_open())
        app.confirm_discard([&app, first = app.input.dropped.front()] { app.open_plan(first); });

    // 2. A close request with unsaved changes asks first.
    if (app.input.close_requested && !app.allow_close())
        app.platform.cancel_close();

    // 3. The notice.
    if (app.notice)
        ui::notice_window(app);

    // 4. The inventory the layout names.
    const std::string wanted = app.layout().settings.inventory.value_or("");
    if (wanted != app.inventory.key)
        app.inventory = edit::Inventory::load_or_default(wanted);

    // 5. Enter on a value typed on the plan.
    if (!app.typed_value.empty() && !ImGui::GetIO().WantTextInput && !app.dialog_open() &&
        std::any_of(app.input.keys.begin(), app.input.keys.end(),
                    [](const KeyPress &k) { return k.key == Key::Enter && !k.release; }))
        (void)app.commit_typed();

    // 6. Shortcuts, in the order pressed; none while a dialog shows, as
    // the plan may be about to be replaced or written.
    // Escape closes an open menu (or the plan's context menu) and does
    // nothing else: the menus have no keyboard navigation of their own.
    if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) && !ImGui::GetTopMostPopupModal() &&
        std::any_of(app.input.keys.begin(), app.input.keys.end(),
                    [](const KeyPress &k) { return k.key == Key::Escape && !k.release; })) {
        ImGui::ClosePopupsExceptModals();
        std::erase_if(app.input.keys, [](const KeyPress &k) { return k.key == Key::Escape; });
    }
    const std::vector<Action> actions =
        app.dialog_open() ? std::vector<Action>{} : ui::pressed_actions(app.input.keys);
    if (ctx.probe && !actions.empty()) {
        std::string keys;
        for (Action a : actions)
            keys += (keys.empty() ? "" : ",") + std::string(a.message_key());
        ctx.probe->log(ui::ProbeEntry{.key = "shortcuts", .state = {}, .value = keys, .tip = {}});
    }
    app.take_paste_text(actions);
    for (Action a : actions)
        app.run_action(a);

    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ctx.panels.begin(vp->WorkPos, vp->WorkSize);

    panel({.id = "menu", .side = Side::Top, .padding = {8, 0}, .menu_bar = true}, [&] {
        if (ImGui::BeginMenuBar()) {
            ui::menu_bar(app);
            ImGui::EndMenuBar();
        }
    });

    // 8. The start page or the wizard: the menu bar and that alone.
    if (!plan_shown) {
        ctx.panels.begin_central("start", true);
        ui::start_page(app);
        ctx.panels.end_central();
        ctx.panels.end_frame();
        // The windows that need no plan: the language can be chosen before
        // the first one.
        settings_window(app);
        shortcuts_window(app);
        return;
    }

    // 7. The plan's panels, in the table's order.
    const ImU32 panel_fill = colour(theme.panel);
    panel({.id = "toolbar", .side = Side::Top, .padding = {10, 6}, .fill = panel_fill},
          [&] { toolbar::show(app); });
    if (!app.run_mode)
        panel({.id = "actions", .side = Side::Top, .padding = {10, 2}, .fill = panel_fill},
              [&] { ui::selection_bar(app); });
    panel({.id = "status", .side = Side::Bottom, .padding = {8, 4}}, [&] { ui::status_bar(app); });
    if (app.problems_open)
        panel({.id = "problems", .side = Side::Bottom, .first_size = 160, .min_size = 20},
              [&] { ui::problems_panel(app); });
    if (!app.run_mode && app.tool == Tool::Grade && app.grade_view.edge)
        panel({.id = "profile", .side = Side::Bottom, .first_size = 200, .min_size = 20},
              [&] { profile_panel(app); });
    if (!app.run_mode && app.tool == Tool::Terrain) {
        app.sync_strip_target();
        if (app.strip.target)
            panel({.id = "section", .side = Side::Bottom, .first_size = 230, .min_size = 20},
                  [&] { strip_panel(app); });
    }
    if (app.run_mode)
        panel({.id = "log", .side = Side::Bottom, .first_size = 120, .min_size = 20},
              [&] { panels::log_panel(app); });
    if (app.run_mode)
        panel({.id = "side", .side = Side::Left, .first_size = 300, .min_size = 96, .scroll = true},
              [&] { panels::run_panel(app); });
    if (!app.run_mode) {
        panel({.id = "palette",
               .side = Side::Left,
               .first_size = 320,
               .min_size = 220,
               .max_size = 520},
              [&] { ui::palette_panel(app); });
        panel({.id = "inspector",
               .side = Side::Right,
               .first_size = app.developer ? 380.0f : 280.0f,
               .min_size = 220,
               .max_size = 520,
               .scroll = true},
              [&] {
                  inspector::show(app);
                  if (app.developer) {
                      ImGui::Separator();
                      const bool dev_open = ImGui::CollapsingHeader(
                          ui::label(i18n::tr("dev-panel"), "dev-panel").c_str(),
                          ImGuiTreeNodeFlags_DefaultOpen);
                      ui::probe_item("dev-panel", i18n::tr("dev-panel"), dev_open ? "open" : "");
                      if (dev_open)
                          panels::developer_panel(app);
                  }
              });
        panel({.id = "layers", .side = Side::Right, .first_size = 230, .min_size = 110, .max_size = 600},
              [&] { ui::layers_panel(app); });
    }
    if (app.proposal)
        panel({.id = "proposal",
               .side = Side::Top,
               .padding = {6, 6},
               .fill = colour(theme.proposal)},
              [&] { ui::proposal_bar(app); });

    // The canvas paints its ground over the whole window.
    ctx.panels.begin_central("canvas", false, true);
    canvas::show(app);
    ctx.panels.end_central();
    canvas::floating_boxes(app);
    ctx.panels.end_frame();

    // The windows that are open, in their order.
    tools::connect_window(app, ctx);
    print_ui::window(app);
    substructure_ui::window(app);
    if (app.rules_open)
        ui::rules_window(app);
    if (app.parts_open)
        ui::parts_window(app);
    inventories::window(app);
    if (app.photos_open)
        ui::photos_window(app);
    ui::properties_window(app);
    ui::combo_save_window(app);
    frame_grid_window(app);
    module_wizard_window(app);
    own_models::window(app, ctx);
    settings_window(app);
    ui::report_window(app);
    shortcuts_window(app);
}

void settings_window(App &app) {
    if (!app.settings_open)
        return;
    ImGui::SetNextWindowSize(ImVec2(460, 0), ImGuiCond_FirstUseEver);
    bool open = true;
    const std::string window_name = ui::label(i18n::tr("menu-settings"), "menu-settings");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open))
        ui::settings_body(app);
    ImGui::End();
    if (!open) {
        app.settings_open = false;
        app.ai_states.reset();
    }
}

void shortcuts_list();

void shortcuts_window(App &app) {
    if (!app.shortcuts_open)
        return;
    bool open = true;
    ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_FirstUseEver);
    const std::string window_name = ui::label(i18n::tr("act-shortcuts"), "act-shortcuts");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open))
        shortcuts_list();
    ImGui::End();
    app.shortcuts_open = open;
}

void shortcuts_list() {
    // Each action's first shortcut; the two pointer gestures close the list.
    if (!ImGui::BeginTable("shortcut-rows", 2, ImGuiTableFlags_RowBg))
        return;
    // The keys take what they need; the descriptions wrap in the rest.
    ImGui::TableSetupColumn("keys", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("what", ImGuiTableColumnFlags_WidthStretch);
    ImGui::PushTextWrapPos(0.0f);
    ui::shortcut_list_rows();
    ImGui::PopTextWrapPos();
    ImGui::EndTable();
}

} // namespace

void ui::frame(App &app) {
    app.appearance = ui::context().appearance;
    draw_panels(app);
}

} // namespace cv::gui
