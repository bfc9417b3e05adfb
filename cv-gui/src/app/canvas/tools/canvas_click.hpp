#pragma once
// What a primary click on the plan does when no earlier handler took it
// (select, the developer tools, switching turnouts in run mode) and what
// a secondary click records for the context menu. The pick radius is 12
// screen points at the view's zoom.

#include "cv/layout/vec.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::canvas_click {

// `c` in plan mm; `shift` while Shift is held (the Section tool).
void primary(App &app, Vec2 c, bool shift = false);
// Sets `App::context_target`, `context_point` and `side_point`.
void secondary(App &app, Vec2 c);

// The pick radius p, mm.
double pick_radius(const App &app);

} // namespace cv::gui::canvas_click
