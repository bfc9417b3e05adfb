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
                     [](App &ed) {
                         return !ed.run_mode && tool_spec(ed.tool).grades &&
                                ed.grade_view.edge.has_value();
                     },
                 .body = [](App &ed, ui::Context &) { profile_panel(ed); }});
    // The strip follows the selection: its target is brought up to date
    // before the panel asks for it.
    t.add(
        PanelRow{.spec = {.id = "section", .side = Side::Bottom, .first_size = 230, .min_size = 20},
                 .shown =
                     [](App &ed) {
                         if (ed.run_mode || !tool_spec(ed.tool).shapes_terrain)
                             return false;
                         ground::sync_strip_target(ed.terrain_state(), ed.layout());
                         return ed.strip.target.has_value();
                     },
                 .body = [](App &ed, ui::Context &) { strip_panel(ed); }});
    t.add(ui::WindowRow{.id = WindowId::FrameGrid,
                        .key = "grid-title",
                        .draw = [](App &ed, ui::Context &) { frame_grid_window(ed); }});
}

canvas::ToolView terrain_tool_view() {
    return canvas::ToolView{
        .tool = Tool::Terrain,
        .boxes =
            [](App &ed) {
                canvas::tool_box(ed, "###terrain-options", [](App &ed) { terrain_tool_bar(ed); });
                height_prompt_window(ed);
            },
    };
}

} // namespace cv::gui
