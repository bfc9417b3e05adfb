// The canvas's window rows and its entries that take the `App`: the
// Connect tool's dialog, the tools' option boxes, and the kept layers
// and tables as the canvas's frame names them. Each passes the app on as
// the editor's services and records; the painters take no more.

#include <imgui.h>

#include "app/app.hpp"
#include "app/run/run.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/connect_ui.hpp"
#include "ui/canvas/helix_ui.hpp"
#include "ui/canvas/painters/plan_marks.hpp"
#include "ui/canvas/painters/track_draw.hpp"
#include "ui/canvas/tool_views.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/core/panel_table.hpp"

namespace cv::gui {

// Only the Connect row passes the UI context on, since its dialog needs the theme's dark flag from
// it.
void canvas_panels(ui::PanelTable &t) {
    t.add(ui::WindowRow{
        .id = WindowId::Connect, .key = "conn-title", .draw = [](App &ed, ui::Context &ctx) {
            tools::connect_window(ed, ctx);
        }});
    t.add(ui::WindowRow{.id = WindowId::Helix, .key = "helix-title", .draw = [](App &ed, ui::Context &) {
                            tools::helix_window(ed);
                        }});
}

// The cast selects the overload that takes a const `Editor`. With `ed` passed as it is, the call
// would match this function again and recurse without end; the wrappers below cast for the same
// reason.
void paint_boards(App &ed, ui::Painter &painter, const ScreenRect &canvas) {
    paint_boards(static_cast<const Editor &>(ed), painter, canvas);
}

void paint_joints(App &ed, ui::Painter &painter, const ScreenRect &canvas) {
    paint_joints(static_cast<const Editor &>(ed), painter, canvas);
}

void paint_part_numbers(App &ed, ui::Painter &painter, const ScreenRect &canvas) {
    paint_part_numbers(static_cast<Editor &>(ed), painter, canvas);
}

std::vector<std::uint8_t> paint_tables(App &ed, ui::Painter &painter, const ScreenRect &canvas) {
    // The simulation goes down only in run mode and while it is not stale. In every other case the
    // painter gets null and has to cope with it.
    const sim::Sim *sim = ed.run_mode && !ed.sim_stale ? live_sim(std::as_const(ed)) : nullptr;
    return paint_tables(ed, sim, painter, canvas);
}

void track_draw::draw_end_marks(App &ed, ui::Painter &painter, const ScreenRect &canvas) {
    // Drawing and patching share the one end mark cache kept with the plan's layers in the UI
    // context, so `canvas` must be set there before either is called.
    draw_end_marks(static_cast<const Editor &>(ed), painter, canvas, &ui::context().canvas->plan_layers.end_mark_cache);
}
bool track_draw::patch_end_marks(App &ed, ui::Painter &painter, const ScreenRect &canvas,
                                 std::vector<ui::PatchShape> &patch) {
    return patch_end_marks(static_cast<const Editor &>(ed), painter, canvas,
                           ui::context().canvas->plan_layers.end_mark_cache, patch);
}

namespace canvas {

Editor &Frame::editor() const {
    return app;
}

void tool_box(App &ed, const char *id, void (*body)(App &)) {
    const ScreenRect &r = ed.canvas_rect;
    // Placed anew in every frame, 12 points in from the canvas's corner, so the box follows when
    // the side panels change the canvas rectangle.
    ImGui::SetNextWindowPos(ImVec2(r.x + 12, r.y + 12), ImGuiCond_Always);
    constexpr ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
        ImGuiWindowFlags_NoMove;
    if (ImGui::Begin(id, nullptr, flags))
        body(ed);
    // ImGui wants `End` after each `Begin`, also when `Begin` returned false and the body was
    // skipped.
    ImGui::End();
}

} // namespace canvas

} // namespace cv::gui
