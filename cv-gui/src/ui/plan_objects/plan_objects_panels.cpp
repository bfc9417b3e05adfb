// The layers panel, between the plan and the inspector, and the Draw
// tool's options box on the canvas.

#include "app/app.hpp"
#include "ui/canvas/tool_views.hpp"
#include "ui/canvas/view_controls.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/plan_objects/layers_ui.hpp"
#include "ui/plan_objects/shapes_ui.hpp"

namespace cv::gui {

// Adds the layers panel's row to the table. It is hidden in run mode, and its first size of 230
// lies within the limits of 110 and 600.
void plan_objects_panels(ui::PanelTable &t) {
    t.add(ui::PanelRow{.spec = {.id = "layers",
                                .side = ui::Side::Right,
                                .first_size = 230,
                                .min_size = 110,
                                .max_size = 600,
                                .narrows = true,
                                .fold_title = "lvl-title",
                                .fold_icon = 0xE466},
                       .shown = [](App &ed) { return !ed.run_mode; },
                       .body = [](App &ed, ui::Context &) { ui::layers_panel(ed); }});
}

canvas::ToolView shapes::draw_tool_view() {
    return canvas::ToolView{
        .tool = Tool::Draw,
        .boxes =
            [](App &ed) {
                // In an ImGui label the part from ### on alone makes the ID, so the box keeps one
                // identity. Neither lambda captures anything; the inner one gets the app as its
                // own argument.
                canvas::tool_box(ed, "###draw-options",
                                 [](App &ed) { draw_shape_bar(ed.plan_objects_state()); });
            },
    };
}

} // namespace cv::gui
