#pragma once
// The plan view and the screen rectangles it is drawn into.

#include "cv/layout/vec.hpp"

namespace cv::gui {

// A rectangle on the screen, in points.
struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenRect &) const = default;
};

// The plan view: the plan point at the canvas's top-left corner (mm) and
// the zoom in screen points per mm.
struct View {
    Vec2 pan{};
    float zoom = 0.3f;
    bool operator==(const View &) const = default;
};

} // namespace cv::gui
