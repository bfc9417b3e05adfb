// The terrain's panels under the plan (the Grade tool's profile, the
// Terrain tool's section strip) and the frame grid window.

#include "app/app.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/terrain/frame_grid_ui.hpp"
#include "ui/terrain/profile_panel.hpp"
#include "ui/terrain/strip_panel.hpp"

namespace cv::gui {

using ui::PanelRow;
using ui::Side;

void terrain_panels(ui::PanelTable &t) {
    t.add(
        PanelRow{.spec = {.id = "profile", .side = Side::Bottom, .first_size = 200, .min_size = 20},
                 .shown =
                     [](App &app) {
                         return !app.run_mode && tool_spec(app.tool).grades &&
                                app.grade_view.edge.has_value();
                     },
                 .body = [](App &app, ui::Context &) { profile_panel(app); }});
    // The strip follows the selection: its target is brought up to date
    // before the panel asks for it.
    t.add(
        PanelRow{.spec = {.id = "section", .side = Side::Bottom, .first_size = 230, .min_size = 20},
                 .shown =
                     [](App &app) {
                         if (app.run_mode || !tool_spec(app.tool).shapes_terrain)
                             return false;
                         app.sync_strip_target();
                         return app.strip.target.has_value();
                     },
                 .body = [](App &app, ui::Context &) { strip_panel(app); }});
    t.add(ui::WindowRow{.id = WindowId::FrameGrid,
                        .key = "grid-title",
                        .draw = [](App &app, ui::Context &) { frame_grid_window(app); }});
}

} // namespace cv::gui
