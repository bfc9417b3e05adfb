#pragma once
// Pixel arithmetic shared by a kept layer's painting on the frame and its
// painting anew off the frame: both must agree to the pixel on a picture's
// size and on whether an offset stands on whole pixels.

#include <cmath>
#include <utility>

#include "app/canvas/view/view.hpp"

namespace cv::gui::ui::kept_px {

// A picture area's size in whole pixels at `s` pixels per point.
inline std::pair<int, int> pixel_size(const ScreenRect &r, double s) {
    return {static_cast<int>(std::lround(r.w * s)), static_cast<int>(std::lround(r.h * s))};
}

// Whether `v` lies within a thousandth of a whole number.
inline bool whole(double v) {
    return std::abs(v - std::round(v)) < 1e-3;
}

} // namespace cv::gui::ui::kept_px
