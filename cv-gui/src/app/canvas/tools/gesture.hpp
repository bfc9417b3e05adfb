#pragma once
// The tools' gestures on the plan. Once per frame the canvas hands its
// input to `App::tool_gesture` (declared with the App), which runs a fixed
// sequence of stages, the first that takes the frame ending it: palette
// drops, rolling stock, run mode, typed characters, the features' gestures
// (plan_gesture.hpp), the drags, and the click of the active tool's row.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/tools/canvas_input.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

class App;
struct CanvasState;
class Editor;

namespace tools {

// The index in the layout's edges of the piece nearest `p` within
// `radius` mm, as the canvas last drew the plan.
std::optional<std::size_t> piece_index_at(const Editor &ed, Vec2 p, double radius);
// Whether any drawn piece lies within `radius` mm of `p`.
bool track_within(const Editor &ed, Vec2 p, double radius);

// The pick radius of the clicks, 12 screen points, in mm.
double pick_radius_mm(const CanvasState &canvas);
// The plan point (mm) of a screen position on the canvas.
Vec2 plan_point(const CanvasState &canvas, const CanvasInput &in, Vec2 screen);

// The shortest route along the track between the two pieces' edges, as
// the edge ids of whole pieces; none when no route joins them.
std::optional<std::set<std::string>> path_edges(const Layout &l, std::string_view from,
                                                std::string_view to);

} // namespace tools
} // namespace cv::gui
