#pragma once
// Square cells of the plan for the checks' spatial searches, keyed by
// saturated 64-bit cell coordinates (a coordinate that is not a number
// falls into cell 0).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "cv/layout/vec.hpp"

namespace cv::edit::drc {

using Cell = std::pair<std::int64_t, std::int64_t>;

struct CellHash {
    std::size_t operator()(const Cell &c) const {
        return std::hash<std::int64_t>()(c.first) * 1000003u ^ std::hash<std::int64_t>()(c.second);
    }
};

inline std::int64_t cell_coord(double v, double cell) {
    double q = std::floor(v / cell);
    if (std::isnan(q))
        return 0;
    if (q >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (q <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(q);
}

inline Cell cell_of(Vec2 p, double cell) { return {cell_coord(p.x, cell), cell_coord(p.y, cell)}; }

// Calls `f(cell)` for every cell the segment from `a` to `b` passes through
// (grid traversal, corners touching both neighbours), at most `max_cells`.
template <class F>
void cells_along(Vec2 a, Vec2 b, double cell, std::size_t max_cells, F &&f) {
    Cell c = cell_of(a, cell), end = cell_of(b, cell);
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
        f(c);
        if (end != c)
            f(end);
        return;
    }
    double dx = b.x - a.x, dy = b.y - a.y;
    int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    double inf = std::numeric_limits<double>::infinity();
    double next_x = sx > 0 ? (static_cast<double>(c.first) + 1) * cell : static_cast<double>(c.first) * cell;
    double next_y = sy > 0 ? (static_cast<double>(c.second) + 1) * cell : static_cast<double>(c.second) * cell;
    double tx = sx != 0 ? (next_x - a.x) / dx : inf, ty = sy != 0 ? (next_y - a.y) / dy : inf;
    double step_x = sx != 0 ? cell / std::abs(dx) : inf, step_y = sy != 0 ? cell / std::abs(dy) : inf;
    for (std::size_t n = 0; n < max_cells; ++n) {
        f(c);
        if (c == end)
            return;
        if (tx < ty) {
            c.first += sx;
            tx += step_x;
        } else if (ty < tx) {
            c.second += sy;
            ty += step_y;
        } else {
            // Through a corner: both neighbours are touched.
            if (n + 1 < max_cells)
                f(Cell{c.first + sx, c.second});
            c.first += sx;
            c.second += sy;
            tx += step_x;
            ty += step_y;
        }
        // The segment ends in the cell just entered, the end cell or (by
        // rounding) its neighbour: it is passed through all the same.
        if (tx > 1 && ty > 1) {
            f(c);
            return;
        }
    }
}

} // namespace cv::edit::drc
