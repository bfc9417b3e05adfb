#pragma once
// Small marks painted on the plan for the side panels.

#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::view {

// Where `distance` mm along the polyline falls: a 20-point stroke across
// the line and a small ring, in violet. A line of no length shows the
// stroke upright.
void mark_along(ui::Painter &painter, const std::vector<Vec2> &line, double distance);

} // namespace cv::gui::view
