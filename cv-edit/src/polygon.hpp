#pragma once
// Plane geometry the checks share: a point in a polygon and a point's
// distance to a segment.

#include <algorithm>
#include <span>

#include "cv/layout/polygon.hpp"
#include "cv/layout/vec.hpp"

namespace cv::edit::geom2 {

using cv::crossing_x;

// The layout's outline test, by the name the checks have always called it.
inline bool inside(std::span<const Vec2> poly, Vec2 p) {
    return outline_contains(poly, p);
}

// The projection clamped to the segment; a segment of no length is its first point.
inline double segment_distance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab{b.x - a.x, b.y - a.y};
    double len2 = ab.dot(ab);
    if (!(len2 > 0))
        return Vec2::distance(p, a);
    double t = std::clamp(Vec2{p.x - a.x, p.y - a.y}.dot(ab) / len2, 0.0, 1.0);
    return Vec2::distance(p, Vec2{a.x + t * ab.x, a.y + t * ab.y});
}

} // namespace cv::edit::geom2
