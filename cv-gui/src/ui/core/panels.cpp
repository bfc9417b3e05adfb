// The second half of every frame: what the user did outside the panels,
// then the panels of every feature in the table's order, the plan in the
// middle, and the windows that are open.

#include <algorithm>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/core/remote/ready_answers.hpp"
#include "app/windows/window_id.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/core/shortcuts.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/core/frame.hpp"
#include "ui/core/notice_window.hpp"
#include "ui/windows/rules_window.hpp"
#include "ui/windows/settings_ui.hpp"
#include "ui/windows/start_ui.hpp"

namespace cv::gui {

// Each feature's panels and windows (ui/<feature>/<feature>_panels.cpp).
void core_panels(ui::PanelTable &t);
void inspector_panels(ui::PanelTable &t);
void windows_panels(ui::PanelTable &t);
void terrain_panels(ui::PanelTable &t);
void run_panels(ui::PanelTable &t);
void palette_panels(ui::PanelTable &t);
void plan_objects_panels(ui::PanelTable &t);
void modules_panels(ui::PanelTable &t);
void canvas_panels(ui::PanelTable &t);

namespace ui {

namespace {

// Outermost first: the bars across the whole window, then the side
// panels between them, then what spans the plan alone.
int ring(const PanelRow &row) {
    if (row.inner)
        return 4;
    switch (row.spec.side) {
    case Side::Top:
        return 0;
    case Side::Bottom:
        return 1;
    case Side::Left:
        return 2;
    case Side::Right:
        break;
    }
    return 3;
}

PanelTable make_table() {
    PanelTable t;
    // The order of a side's panels, outermost first, is the order here.
    core_panels(t);
    inspector_panels(t);
    windows_panels(t);
    terrain_panels(t);
    run_panels(t);
    palette_panels(t);
    plan_objects_panels(t);
    modules_panels(t);
    canvas_panels(t);
    t.sort();
    return t;
}

} // namespace

void PanelTable::sort() {
    std::stable_sort(panels_.begin(), panels_.end(),
                     [](const PanelRow &a, const PanelRow &b) { return ring(a) < ring(b); });
    std::stable_sort(windows_.begin(), windows_.end(),
                     [](const WindowRow &a, const WindowRow &b) { return a.id < b.id; });
}

const PanelTable &panel_table() {
    static const PanelTable table = make_table();
    return table;
}

} // namespace ui

namespace {

std::optional<ImU32> fill(ui::PanelFill f, const style::Theme &theme) {
    switch (f) {
    case ui::PanelFill::Window:
        break;
    case ui::PanelFill::Panel:
        return ImGui::ColorConvertFloat4ToU32(theme.panel);
    case ui::PanelFill::Proposal:
        return ImGui::ColorConvertFloat4ToU32(theme.proposal);
    }
    return std::nullopt;
}

// The table's panels that show this frame, each opened, filled by its body
// when it has room, and closed.
void draw_panels(App &ed, ui::Context &ctx, bool plan_shown) {
    const style::Theme &theme = style::theme(ctx.dark);
    std::vector<const ui::PanelRow *> rows;
    std::vector<ui::PanelSpec> specs;
    for (const ui::PanelRow &row : ui::panel_table().panels()) {
        if (!plan_shown && !row.start_page)
            continue;
        if ((row.open && !window_open(ed, *row.open)) || (row.shown && !row.shown(ed)))
            continue;
        ui::PanelSpec spec = row.spec;
        spec.fill = fill(row.fill, theme);
        if (row.first_size)
            spec.first_size = row.first_size(ed);
        rows.push_back(&row);
        specs.push_back(spec);
    }
    ctx.panels.plan_sides(specs);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (ctx.panels.begin_panel(specs[i]))
            rows[i]->body(ed, ctx);
        ctx.panels.end_panel();
    }
}

void draw_windows(App &ed, ui::Context &ctx, bool plan_shown) {
    for (const ui::WindowRow &row : ui::panel_table().windows())
        if ((plan_shown || row.start_page) && window_open(ed, row.id))
            row.draw(ed, ctx);
}

} // namespace

namespace {

void frame_body(App &ed) {
    ui::Context &ctx = ui::context();
    ctx.dark = ed.dark_mode();
    const bool plan_shown = ed.start_screen == StartScreen::Closed;

    // 1. Dropped files: the first one, when the plan may be replaced.
    if (!ed.input.dropped.empty() && !ed.dialog_open())
        ed.confirm_discard([&ed, first = ed.input.dropped.front()] { ed.open_plan(first); });

    // 2. A close request with unsaved changes asks first.
    if (ed.input.close_requested && !ed.allow_close())
        ed.platform.cancel_close();

    // 3. The inventory the layout names.
    const std::string wanted = ed.layout().settings.inventory.value_or("");
    if (wanted != ed.inventory.key)
        ed.core_state().inventory = edit::Inventory::load_or_default(wanted);

    // 4. Enter on a value typed on the plan.
    if (!ed.typed_value.empty() && !ImGui::GetIO().WantTextInput && !ed.dialog_open() &&
        std::any_of(ed.input.keys.begin(), ed.input.keys.end(),
                    [](const KeyPress &k) { return k.key == Key::Enter && !k.release; }))
        (void)ed.commit_typed();

    // 5. Shortcuts, in the order pressed; none while a dialog shows, as
    // the plan may be about to be replaced or written.
    // Escape closes an open menu (or the plan's context menu) and does
    // nothing else: the menus have no keyboard navigation of their own.
    if (ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) && !ImGui::GetTopMostPopupModal() &&
        std::any_of(ed.input.keys.begin(), ed.input.keys.end(),
                    [](const KeyPress &k) { return k.key == Key::Escape && !k.release; })) {
        ImGui::ClosePopupsExceptModals();
        std::erase_if(ed.input.keys, [](const KeyPress &k) { return k.key == Key::Escape; });
    }
    const std::vector<Action> actions =
        ed.dialog_open() ? std::vector<Action>{} : ui::pressed_actions(ed.input.keys);
    if (ctx.probe && !actions.empty()) {
        std::string keys;
        for (Action a : actions)
            keys += (keys.empty() ? "" : ",") + std::string(message_key(a));
        ctx.probe->log(ui::ProbeEntry{.key = "shortcuts", .state = {}, .value = keys, .tip = {}});
        ctx.last_shortcuts = std::move(keys);
        ctx.shortcut_frames += 1;
    }
    if (ctx.probe && ctx.shortcut_frames > 0)
        ctx.probe->log(ui::ProbeEntry{.key = "shortcuts-last",
                                      .state = std::to_string(ctx.shortcut_frames),
                                      .value = ctx.last_shortcuts,
                                      .tip = {}});
    ed.take_paste_text(actions);
    for (Action a : actions)
        ed.run_action(a);

    // The facts of a plan just opened, found where it was read, before the
    // panels that read them.
    if (std::optional<PlanFacts::PieceFacts> &found = ed.opened_facts) {
        ctx.canvas->plan_facts.adopt(std::move(*found), ed);
        found.reset();
    }
    if (std::optional<PlanFacts::FoundGaps> &found = ed.opened_gaps) {
        ctx.canvas->plan_facts.adopt(std::move(*found), ed);
        found.reset();
    }
    // The piece count the last edit's reply worked out, before the summary
    // counts the plan again.
    if (std::optional<PlanFacts::ReportedPieces> &reported = ed.reported_pieces) {
        ctx.canvas->plan_facts.adopt(*reported, ed);
        reported.reset();
    }

    // 6. The panels of the table; over the start page or the wizard, the
    // menu bar alone.
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ctx.panels.begin(vp->WorkPos, vp->WorkSize);
    draw_panels(ed, ctx, plan_shown);
    remote::send_ready_answers(ed);

    // 7. The plan in the middle (the canvas paints its ground over the whole
    // window), or the start page.
    if (plan_shown) {
        ctx.panels.begin_central("canvas", false, true);
        canvas::show(ed);
        ctx.panels.end_central();
        canvas::floating_boxes(ed);
    } else {
        ctx.panels.begin_central("start", true);
        ui::start_page(ed);
        ctx.panels.end_central();
    }
    ctx.panels.end_frame();

    // 8. The windows that are open, in their order; over the start page
    // those that need no plan (the language can be chosen before the first).
    draw_windows(ed, ctx, plan_shown);

    // 9. The notice, after every window: a window made for the first time
    // after a modal begun in the same frame (all of them in the first
    // frame, where a notice from the command line's plan shows) trips
    // ImGui's check of the window stack.
    if (ed.notice)
        ui::notice_window(ed);
}

void shortcuts_list();

} // namespace

void ui::frame(App &ed) {
    ed.core_state().appearance = ui::context().appearance;
    frame_body(ed);
}

void ui::end_frame(App &ed, const FrameEnd &host) {
    if (host.panels_drawn)
        host.panels_drawn();
    ed.panels_drawn();
    ed.lend_answers();
    ImGui::Render();
    if (host.rendered)
        host.rendered();
    ed.take_answers_back();
    ed.frame_rendered();
    ed.lend_answers();
    if (host.shown)
        host.shown();
    ed.take_answers_back();
    ed.input = FrameInput{};
}

void ui::settings_window(App &ed) {
    if (!ed.settings_open)
        return;
    ImGui::SetNextWindowSize(ImVec2(460, 0), ImGuiCond_FirstUseEver);
    bool open = true;
    const std::string window_name = ui::label(i18n::tr("menu-settings"), "menu-settings");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open))
        ui::settings_body(ed);
    ImGui::End();
    if (!open)
        close_window(ed, WindowId::Settings);
}

void ui::shortcuts_window(App &ed) {
    if (!ed.shortcuts_open)
        return;
    bool open = true;
    ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_FirstUseEver);
    const std::string window_name = ui::label(i18n::tr("act-shortcuts"), "act-shortcuts");
    ui::place_window(window_name.c_str());
    if (ImGui::Begin(window_name.c_str(), &open))
        shortcuts_list();
    ImGui::End();
    ed.windows_state().shortcuts_open = open;
}

namespace {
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

} // namespace cv::gui
