#pragma once
// Containment in a closed plan outline (boards, water, buildings, hatches,
// car footprints): the last point joins the first. Every test of a point
// against an outline goes through here, so that a point on a side falls
// the same way for the editor, the checks and the terrain.

#include <cstddef>
#include <span>

#include "cv/layout/vec.hpp"

namespace cv {

// Where the side a-b meets the horizontal line at `y`; only for a side that
// crosses it, ((a.y > y) != (b.y > y)), so a.y != b.y.
inline double crossing_x(Vec2 a, Vec2 b, double y) {
    return (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x;
}

// One step of the even-odd count: whether the side a-b crosses the ray from
// `p` towards +x. A side's lower end counts as above the ray and its upper
// end as below, so a vertex at the ray's height is counted once, and a side
// lying along the ray never.
inline bool crosses_ray(Vec2 a, Vec2 b, Vec2 p) {
    return (a.y > p.y) != (b.y > p.y) && p.x < crossing_x(a, b, p.y);
}

// Even-odd rule; an outline of fewer than 3 points holds nothing. A point
// exactly on a side is inside on the sides facing -x and -y and outside on
// those facing +x and +y (a unit square holds (0, 0.5) and (0.5, 0) but not
// (1, 0.5), (0.5, 1) or (1, 1)). Points with a NaN coordinate are outside.
inline bool outline_contains(std::span<const Vec2> outline, Vec2 p) {
    const std::size_t n = outline.size();
    if (n < 3)
        return false;
    bool in = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        if (crosses_ray(outline[i], outline[j], p))
            in = !in;
    return in;
}

} // namespace cv
