// The second half of every frame: what the user did outside the panels,
// then the window's fixed furniture in a fixed order, the plan in the
// middle, and the windows that are open.

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/connect_ui.hpp"
#include "ui/core/context.hpp"
#include "ui/core/shortcuts.hpp"
#include "ui/core/toolbar.hpp"
#include "ui/core/window_place.hpp"
#include "ui/inspector/developer_ui.hpp"
#include "ui/inspector/properties_ui.hpp"
#include "ui/modules/module_wizard_ui.hpp"
#include "ui/palette/combo_ui.hpp"
#include "ui/plan_objects/layers_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/windows/inventories_window.hpp"
#include "ui/windows/own_models_ui.hpp"
#include "ui/windows/print_ui.hpp"
#include "ui/windows/rules_window.hpp"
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

} // namespace

void App::ui() {
    appearance = ui::context().appearance;
    panels();
}

void App::panels() {
    ui::Context &ctx = ui::context();
    ctx.dark = dark_mode();
    const style::Theme &theme = style::theme(ctx.dark);
    const bool plan_shown = start_screen == StartScreen::Closed;

    // 1. Dropped files: the first one, when the plan may be replaced.
    if (!input.dropped.empty() && !dialog_open())
        confirm_discard([this, first = input.dropped.front()] { open_plan(first); });

    // 2. A close request with unsaved changes asks first.
    if (input.close_requested && !allow_close())
        platform.cancel_close();

    // 3. The notice.
    if (notice)
        notice_window();

    // 4. The inventory the layout names.
    const std::string wanted = layout().settings.inventory.value_or("");
    if (wanted != inventory.key)
        inventory = edit::Inventory::load_or_default(wanted);

    // 5. Enter on a value typed on the plan.
    if (!typed_value.empty() && !ImGui::GetIO().WantTextInput && !dialog_open() &&
        std::any_of(input.keys.begin(), input.keys.end(),
                    [](const KeyPress &k) { return k.key == Key::Enter && !k.release; }))
        (void)commit_typed();

    // 6. Shortcuts, in the order pressed; none while a dialog shows, as
    // the plan may be about to be replaced or written.
    // Escape closes an open menu (or the plan's context menu) and does
    // nothing else: the menus have no keyboard navigation of their own.
    if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) && !ImGui::GetTopMostPopupModal() &&
        std::any_of(input.keys.begin(), input.keys.end(),
                    [](const KeyPress &k) { return k.key == Key::Escape && !k.release; })) {
        ImGui::ClosePopupsExceptModals();
        std::erase_if(input.keys, [](const KeyPress &k) { return k.key == Key::Escape; });
    }
    const std::vector<Action> actions =
        dialog_open() ? std::vector<Action>{} : ui::pressed_actions(input.keys);
    if (ctx.probe && !actions.empty()) {
        std::string keys;
        for (Action a : actions)
            keys += (keys.empty() ? "" : ",") + std::string(a.message_key());
        ctx.probe->log(ui::ProbeEntry{.key = "shortcuts", .state = {}, .value = keys, .tip = {}});
    }
    take_paste_text(actions);
    for (Action a : actions)
        run_action(a);

    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ctx.panels.begin(vp->WorkPos, vp->WorkSize);

    panel({.id = "menu", .side = Side::Top, .padding = {8, 0}, .menu_bar = true}, [&] {
        if (ImGui::BeginMenuBar()) {
            main_menu();
            ImGui::EndMenuBar();
        }
    });

    // 8. The start page or the wizard: the menu bar and that alone.
    if (!plan_shown) {
        ctx.panels.begin_central("start", true);
        start_page();
        ctx.panels.end_central();
        ctx.panels.end_frame();
        // The windows that need no plan: the language can be chosen before
        // the first one.
        settings_window();
        shortcuts_window();
        return;
    }

    // 7. The plan's panels, in the table's order.
    const ImU32 panel_fill = colour(theme.panel);
    panel({.id = "toolbar", .side = Side::Top, .padding = {10, 6}, .fill = panel_fill},
          [&] { toolbar::show(*this); });
    if (!run_mode)
        panel({.id = "actions", .side = Side::Top, .padding = {10, 2}, .fill = panel_fill},
              [&] { action_bar(); });
    panel({.id = "status", .side = Side::Bottom, .padding = {8, 4}}, [&] { status_bar(); });
    if (problems_open)
        panel({.id = "problems", .side = Side::Bottom, .first_size = 160, .min_size = 20},
              [&] { problems_list(); });
    if (!run_mode && tool_spec(tool).grades && grade_view.edge)
        panel({.id = "profile", .side = Side::Bottom, .first_size = 200, .min_size = 20},
              [&] { grade_profile(); });
    if (!run_mode && tool_spec(tool).shapes_terrain) {
        sync_strip_target();
        if (strip.target)
            panel({.id = "section", .side = Side::Bottom, .first_size = 230, .min_size = 20},
                  [&] { section_view(); });
    }
    if (run_mode)
        panel({.id = "log", .side = Side::Bottom, .first_size = 120, .min_size = 20},
              [&] { run_log(); });
    if (run_mode)
        panel({.id = "side", .side = Side::Left, .first_size = 300, .min_size = 96, .scroll = true},
              [&] { run_panel(); });
    if (!run_mode) {
        panel({.id = "palette",
               .side = Side::Left,
               .first_size = 320,
               .min_size = 220,
               .max_size = 520},
              [&] { palette(); });
        panel({.id = "inspector",
               .side = Side::Right,
               .first_size = developer ? 380.0f : 280.0f,
               .min_size = 220,
               .max_size = 520,
               .scroll = true},
              [&] {
                  inspector();
                  if (developer) {
                      ImGui::Separator();
                      const bool dev_open = ImGui::CollapsingHeader(
                          ui::label(i18n::tr("dev-panel"), "dev-panel").c_str(),
                          ImGuiTreeNodeFlags_DefaultOpen);
                      ui::probe_item("dev-panel", i18n::tr("dev-panel"), dev_open ? "open" : "");
                      if (dev_open)
                          panels::developer_panel(*this);
                  }
              });
        panel({.id = "layers", .side = Side::Right, .first_size = 230, .min_size = 110, .max_size = 600},
              [&] { ui::layers_panel(*this); });
    }
    if (proposal)
        panel({.id = "proposal",
               .side = Side::Top,
               .padding = {6, 6},
               .fill = colour(theme.proposal)},
              [&] { proposal_bar(); });

    // The canvas paints its ground over the whole window.
    ctx.panels.begin_central("canvas", false, true);
    canvas();
    ctx.panels.end_central();
    canvas::floating_boxes(*this);
    ctx.panels.end_frame();

    // The windows that are open, in their order.
    tools::connect_window(*this, ctx);
    print_ui::window(*this);
    substructure_ui::window(*this);
    if (rules_open)
        rules_window();
    if (parts_open)
        parts_window();
    inventories::window(*this);
    if (photos_open)
        photos_window();
    ui::properties_window(*this);
    ui::combo_save_window(*this);
    frame_grid_window();
    module_wizard_window(*this);
    own_models::window(*this, ctx);
    settings_window();
    report_window();
    shortcuts_window();
}

void App::settings_window() {
    if (!settings_open)
        return;
    ImGui::SetNextWindowSize(ImVec2(460, 0), ImGuiCond_FirstUseEver);
    bool open = true;
    const std::string window_name = ui::label(i18n::tr("menu-settings"), "menu-settings");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open))
        settings_body();
    ImGui::End();
    if (!open) {
        settings_open = false;
        ai_states.reset();
    }
}

void App::shortcuts_window() {
    if (!shortcuts_open)
        return;
    bool open = true;
    ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_FirstUseEver);
    const std::string window_name = ui::label(i18n::tr("act-shortcuts"), "act-shortcuts");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open))
        shortcuts_list();
    ImGui::End();
    shortcuts_open = open;
}

void App::shortcuts_list() {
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

} // namespace cv::gui
