// The Connect tool's dialog.

#include "app/app.hpp"
#include "ui/canvas/connect_ui.hpp"
#include "ui/core/panel_table.hpp"

namespace cv::gui {

void canvas_panels(ui::PanelTable &t) {
    t.add(ui::WindowRow{
        .id = WindowId::Connect, .key = "conn-title", .draw = [](App &app, ui::Context &ctx) {
            tools::connect_window(app, ctx);
        }});
}

} // namespace cv::gui
