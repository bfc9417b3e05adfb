// The layers panel, between the plan and the inspector.

#include "app/app.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/plan_objects/layers_ui.hpp"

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

} // namespace cv::gui
