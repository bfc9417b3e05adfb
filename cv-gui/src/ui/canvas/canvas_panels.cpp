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
#include "ui/core/panel_table.hpp"

namespace cv::gui {

void canvas_panels(ui::PanelTable &t) {
    t.add(ui::WindowRow{
        .id = WindowId::Connect, .key = "conn-title", .draw = [](App &app, ui::Context &ctx) {
            tools::connect_window(app, ctx);
        }});
    t.add(ui::WindowRow{.id = WindowId::Helix, .key = "helix-title", .draw = [](App &app, ui::Context &) {
                            tools::helix_window(app);
                        }});
}

void paint_boards(App &app, ui::Painter &painter, const ScreenRect &canvas) {
    paint_boards(static_cast<const Editor &>(app), painter, canvas);
}

void paint_joints(App &app, ui::Painter &painter, const ScreenRect &canvas) {
    paint_joints(static_cast<const Editor &>(app), painter, canvas);
}

void paint_part_numbers(App &app, ui::Painter &painter, const ScreenRect &canvas) {
    paint_part_numbers(static_cast<Editor &>(app), painter, canvas);
}

std::vector<std::uint8_t> paint_tables(App &app, ui::Painter &painter, const ScreenRect &canvas) {
    const sim::Sim *sim = app.run_mode && !app.sim_stale ? live_sim(std::as_const(app)) : nullptr;
    return paint_tables(app, sim, painter, canvas);
}

void track_draw::draw_end_marks(App &app, ui::Painter &painter, const ScreenRect &canvas) {
    draw_end_marks(static_cast<const Editor &>(app), painter, canvas);
}

namespace canvas {

Editor &Frame::editor() const {
    return app;
}

void tool_box(App &app, const char *id, void (*body)(App &)) {
    const ScreenRect &r = app.canvas_rect;
    ImGui::SetNextWindowPos(ImVec2(r.x + 12, r.y + 12), ImGuiCond_Always);
    constexpr ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
        ImGuiWindowFlags_NoMove;
    if (ImGui::Begin(id, nullptr, flags))
        body(app);
    ImGui::End();
}

} // namespace canvas

} // namespace cv::gui
