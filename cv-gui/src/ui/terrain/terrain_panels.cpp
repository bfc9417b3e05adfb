// The terrain's rows of the editor: its panels under the plan (the Grade
// tool's profile, the Terrain tool's section strip), the frame grid window
// and the Terrain tool's view.

#include "app/app.hpp"
#include "ui/canvas/tool_views.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/terrain/frame_grid_ui.hpp"
#include "ui/terrain/profile_panel.hpp"
#include "ui/terrain/strip_panel.hpp"
#include "ui/terrain/terrain_ui.hpp"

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
                         ground::sync_strip_target(app.terrain_state(), app.layout());
                         return app.strip.target.has_value();
                     },
                 .body = [](App &app, ui::Context &) { strip_panel(app); }});
    t.add(ui::WindowRow{.id = WindowId::FrameGrid,
                        .key = "grid-title",
                        .draw = [](App &app, ui::Context &) { frame_grid_window(app); }});
}

canvas::ToolView terrain_tool_view() {
    return canvas::ToolView{
        .tool = Tool::Terrain,
        .boxes =
            [](App &app) {
                canvas::tool_box(app, "###terrain-options", [](App &a) { terrain_tool_bar(a); });
                height_prompt_window(app);
            },
    };
}

} // namespace cv::gui
