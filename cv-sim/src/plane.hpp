#pragma once
// Plane vector helpers of the road-vehicle loops.

#include <cmath>

#include "cv/layout/vec.hpp"

namespace cv::sim::plane {

// Plain square root: hypot's guard against overflow costs more than the
// whole step of a vehicle, and plan coordinates never come near it.
inline double norm(Vec2 d) { return std::sqrt(d.x * d.x + d.y * d.y); }

// The direction of `d`, or +x for a vector too short to have one.
inline Vec2 unit_or_x(Vec2 d) {
    const double len = norm(d);
    if (!(len > 1e-12))
        return {1, 0};
    return d * (1.0 / len);
}

} // namespace cv::sim::plane
