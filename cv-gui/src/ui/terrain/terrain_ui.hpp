#pragma once
// The terrain tool's bar, its choice boxes and its overlay on the plan.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui::canvas {
struct ToolView;
}

namespace cv::gui {

class Editor;
struct ScreenRect;
namespace ui {
class Painter;
struct RetainedKey;
struct TerrainSteps;
} // namespace ui

// The terrain tool's marks and a selected terrain object.
ImU32 terrain_accent(bool dark);
// The opaque colour of a road or square surface on the plan.
ImU32 surface_colour(RoadSurface s);
// A road's band about its centre line (mm), filled, with both edges.
void paint_road_band(ui::Painter &painter, const std::vector<Vec2> &centre, double width_mm,
                     RoadSurface surface);

// The terrain under the track on the canvas, from the layer kept while
// nothing it is drawn from changed (`paint_terrain` paints it anew);
// true when the kept layer was shown scaled for a zoom not yet at rest.
bool paint_terrain_layer(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// The road bridges and the parapets of bridge track above it, kept while
// the plan as drawn did not change, then the tunnel mouths; true as above.
bool paint_bridges_layer(Editor &ed, ui::Painter &painter, const ScreenRect &canvas,
                         const ui::RetainedKey &plan);
// The terrain under the track and, above it, the road bridges, the
// parapets of bridge track and the tunnel mouths, painted anew.
void paint_terrain(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// Step `step` of `paint_terrain`'s terrain under the track (the ground and
// its iso-lines, then its objects, the iso-lines and the roads a share of
// `at.budget` a step); true while another follows. Step 0 starts `at`
// afresh, each later one goes on where the one before left it. The steps
// in their order paint what `paint_terrain` paints.
bool paint_terrain_step(Editor &ed, ui::Painter &painter, const ScreenRect &canvas, std::size_t step,
                        ui::TerrainSteps &at);
void paint_bridges_and_portals(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);

// A number with no decimals when whole, else one.
std::string number_text(double v);
// A closed combo box "<id>" showing `face`; `list` fills it while open.
void choice_box(std::string_view id, const std::string &face, const std::function<void()> &list);
// A choice box "<id>" on a road or square surface; true when it changed.
bool surface_combo(std::string_view id, RoadSurface &surface);

// The sub-tool buttons, then the active sub-tool's options and, where the
// terrain has ground shaping to drop, "Start the shape over".
void terrain_tool_bar(Editor &ed);
// The window asking the height of a finished sketch, and the question
// before the whole terrain is removed.
void height_prompt_window(Editor &ed);
void ask_clear_terrain(Editor &ed);
// The sketch, the snap marker, the frame grid and the section strip's line
// over the plan while the terrain tool is on.
void paint_terrain_tool(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);

// The Terrain tool's view: its box of sub-tools and the height prompt.
canvas::ToolView terrain_tool_view();

} // namespace cv::gui
