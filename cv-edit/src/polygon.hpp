#pragma once
// Plane geometry the checks share: a point in a polygon (even-odd rule,
// horizontal ray) and a point's distance to a segment.

#include <algorithm>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::edit::geom2 {

// Where the edge a-b crosses the horizontal line at y, for an edge that
// crosses it ((a.y > y) != (b.y > y)).
inline double crossing_x(const Vec2 &a, const Vec2 &b, double y) {
    return (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x;
}

inline bool inside(const std::vector<Vec2> &poly, Vec2 p) {
    bool in = false;
    if (poly.empty())
        return false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 &a = poly[i], &b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < crossing_x(a, b, p.y))
            in = !in;
    }
    return in;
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
