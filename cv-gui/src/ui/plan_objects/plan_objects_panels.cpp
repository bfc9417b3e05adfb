// The layers panel, between the plan and the inspector, and the Draw
// tool's options box on the canvas.

#include "app/app.hpp"
#include "ui/canvas/tool_views.hpp"
#include "ui/canvas/view_controls.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/plan_objects/layers_ui.hpp"
#include "ui/plan_objects/shapes_ui.hpp"

namespace cv::gui {

void plan_objects_panels(ui::PanelTable &t) {
    t.add(ui::PanelRow{.spec = {.id = "layers",
                                .side = ui::Side::Right,
                                .first_size = 230,
                                .min_size = 110,
                                .max_size = 600},
                       .shown = [](App &app) { return !app.run_mode; },
                       .body = [](App &app, ui::Context &) { ui::layers_panel(app); }});
}

canvas::ToolView shapes::draw_tool_view() {
    return canvas::ToolView{
        .tool = Tool::Draw,
        .boxes =
            [](App &app) {
                canvas::tool_box(app, "###draw-options",
                                 [](App &a) { draw_shape_bar(a.plan_objects_state()); });
            },
    };
}

} // namespace cv::gui
