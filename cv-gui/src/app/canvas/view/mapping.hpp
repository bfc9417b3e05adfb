#pragma once
// Plan millimetres to canvas screen points and back: screen = origin +
// zoom × (plan − pan). The difference is taken in 64-bit floats and only
// then rounded to 32 bits, so a plan far from (0, 0) keeps its detail on
// screen. No turning and no mirroring: plan y grows downwards on screen.

#include <cmath>

#include "cv/layout/vec.hpp"

namespace cv::gui::view {

struct ScreenPoint {
    float x = 0, y = 0;
    bool operator==(const ScreenPoint &) const = default;
};

struct Mapping {
    Vec2 pan{};           // the plan point (mm) shown at `origin`
    float zoom = 0.3f;    // screen points per mm
    ScreenPoint origin{}; // the canvas's top-left corner on the screen
};

inline ScreenPoint to_screen(const Mapping &m, Vec2 p) {
    auto dx = static_cast<float>(p.x - m.pan.x);
    auto dy = static_cast<float>(p.y - m.pan.y);
    return {m.origin.x + m.zoom * dx, m.origin.y + m.zoom * dy};
}

// The inverse, in 64-bit floats.
inline Vec2 to_plan(const Mapping &m, ScreenPoint s) {
    double z = static_cast<double>(m.zoom);
    return {(static_cast<double>(s.x) - m.origin.x) / z + m.pan.x,
            (static_cast<double>(s.y) - m.origin.y) / z + m.pan.y};
}

} // namespace cv::gui::view
