/*
 * Sorts edges into square cells so that a point lookup yields just the edges that may lie within
 * reach. The constructor samples each edge, grows its bounding box by the reach and enters the
 * edge's index in shapes_ in every cell the box touches. Edges that cannot be entered this way go
 * to always_ and are in no cell, so cell_at() alone does not report them.
 */
#include "cv/layout/terrain/edge_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/base/saturate.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kCellMm = 100; // at least, and at least the reach
constexpr std::size_t kMaxCellsPerEdge = 4096;

struct Box {
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
};

bool finite(const Box &b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

} // namespace

EdgeGrid::EdgeGrid(const Layout &l, const std::vector<std::size_t> &edges, double reach) {
    shapes_.reserve(edges.size());
    for (std::size_t e : edges)
        if (e < l.edges.size())
            shapes_.push_back(
                {e, sample_points(l.edges[e].geometry, 2.0), length(l.edges[e].geometry)});
    // The negated comparison also catches NaN. No box can be grown by such a reach, so every shape
    // goes to always_.
    if (!std::isfinite(reach) || !(reach >= 0)) {
        for (std::size_t k = 0; k < shapes_.size(); ++k)
            always_.push_back(k);
        return;
    }
    cell_ = std::max(kCellMm, reach);
    for (std::size_t k = 0; k < shapes_.size(); ++k) {
        const std::vector<Vec2> &pts = shapes_[k].samples;
        Box b;
        for (const Vec2 &p : pts) {
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
        }
        // Checked apart from the box, because std::min and std::max as called above pass over a
        // NaN and would leave a box that looks finite.
        const bool all_finite = std::all_of(pts.begin(), pts.end(), [](const Vec2 &p) {
            return std::isfinite(p.x) && std::isfinite(p.y);
        });
        // A margin for the rounding of the measured distance.
        const double m =
            reach + 1.0 +
            1e-9 * std::max({std::abs(b.x0), std::abs(b.y0), std::abs(b.x1), std::abs(b.y1)});
        b = {b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m};
        if (pts.empty() || !all_finite || !finite(b)) {
            always_.push_back(k);
            continue;
        }
        // With reach 30 and x from 120 to 380, the grown box runs from about 89 to 411 and covers
        // columns 0 to 4.
        const std::int64_t c0 = cell(b.x0), c1 = cell(b.x1), r0 = cell(b.y0), r1 = cell(b.y1);
        // Counted in doubles, since the product of two wide spans could overflow an integer. A box
        // over the limit would cost too much memory to enter cell by cell.
        if (static_cast<double>(c1 - c0 + 1) * static_cast<double>(r1 - r0 + 1) >
            static_cast<double>(kMaxCellsPerEdge)) {
            always_.push_back(k);
            continue;
        }
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                cells_[key(c, r)].push_back(k);
    }
}

// Monotone in the coordinate, so a point inside a box falls in one of the
// box's cells.
std::int64_t EdgeGrid::cell(double v) const {
    // Saturating to 32 bits keeps the index within the half of the key that key() gives it.
    return saturate_cast<std::int32_t>(std::floor(v / cell_));
}

std::uint64_t EdgeGrid::key(std::int64_t column, std::int64_t row) {
    // The row goes through uint32_t so that a negative one does not spread its sign bits over the
    // column: column 0, row -1 becomes 0x00000000FFFFFFFF.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32) |
           static_cast<std::uint32_t>(row);
}

const std::vector<std::size_t> &EdgeGrid::cell_at(Vec2 p) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return everything_;
    auto it = cells_.find(key(cell(p.x), cell(p.y)));
    return it == cells_.end() ? none_ : it->second;
}

} // namespace cv
