#pragma once
// What a primary click on the plan does when no earlier handler took it
// (select, the developer tools, switching turnouts in run mode) and what
// a secondary click records for the context menu. The pick radius is 12
// screen points at the view's zoom.

#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "cv/layout/vec.hpp"

namespace cv::gui {
class Editor;
struct CanvasState;
}

namespace cv::gui::canvas_click {

// `c` in plan mm; `shift` while Shift is held (the Section tool).
void primary(Editor &ed, Vec2 c, bool shift = false);
// Sets the canvas's `context_target`, `context_point` and `side_point`.
void secondary(Editor &ed, Vec2 c);

// Asks the simulator to set each turnout (by index in the layout's
// turnouts) to the named position; indexes beyond them are passed over.
void set_legs(Editor &ed, std::span<const std::pair<std::size_t, std::string>> legs);

// The pick radius p, mm.
double pick_radius(const CanvasState &canvas);

} // namespace cv::gui::canvas_click
