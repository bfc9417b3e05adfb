#pragma once
// Line segments bucketed in square cells by their bounds, for searches that
// would otherwise try every segment against every other: where two rails
// of a turnout cross, how far a rail point is from the other rail. Legs come
// from the file and may be sampled into 100,000 segments each. A segment
// that would fill too many cells is tried on every query instead; segments
// that are not finite are not stored (no crossing or distance test holds
// for them).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "cv/layout/vec.hpp"
#include "grid_cell.hpp"

namespace cv {

class SegmentCells {
  public:
    // Cells sized for `count` segments over the bounds of `points`.
    SegmentCells(const std::vector<Vec2> &points, std::size_t count) {
        Vec2 lo{kInf, kInf}, hi{-kInf, -kInf};
        for (Vec2 p : points)
            if (finite(p)) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
        double extent = lo.x <= hi.x ? std::max(hi.x - lo.x, hi.y - lo.y) : 0.0;
        cell_ = extent / std::sqrt(static_cast<double>(std::max<std::size_t>(count, 1)));
        if (!(cell_ > 0) || !std::isfinite(cell_))
            cell_ = 1;
        seen_.assign(count, 0);
    }

    static bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

    void insert(std::size_t id, Vec2 a, Vec2 b) {
        if (!finite(a) || !finite(b))
            return;
        Cell c0 = cell_of({std::min(a.x, b.x), std::min(a.y, b.y)});
        Cell c1 = cell_of({std::max(a.x, b.x), std::max(a.y, b.y)});
        if (span(c0, c1) > kMaxCellsPerSegment) {
            always_.push_back(id);
            return;
        }
        for (std::int64_t x = c0.x;; ++x) {
            for (std::int64_t y = c0.y;; ++y) {
                cells_[{x, y}].push_back(id);
                if (y >= c1.y)
                    break;
            }
            if (x >= c1.x)
                break;
        }
    }

    // Calls f(id) once for every stored segment whose cells meet the box
    // [lo, hi] widened by `reach`, and for every segment tried always.
    template <class F> void near(Vec2 lo, Vec2 hi, double reach, F &&f) {
        ++stamp_;
        auto visit = [&](std::size_t id) {
            if (id < seen_.size() && seen_[id] == stamp_)
                return;
            if (id < seen_.size())
                seen_[id] = stamp_;
            f(id);
        };
        for (std::size_t id : always_)
            visit(id);
        if (!finite(lo) || !finite(hi))
            return;
        Cell c0 = cell_of({lo.x - reach, lo.y - reach}), c1 = cell_of({hi.x + reach, hi.y + reach});
        if (span(c0, c1) > static_cast<double>(cells_.size())) {
            for (const auto &[c, ids] : cells_)
                if (c.x >= c0.x && c.x <= c1.x && c.y >= c0.y && c.y <= c1.y)
                    for (std::size_t id : ids)
                        visit(id);
            return;
        }
        for (std::int64_t x = c0.x;; ++x) {
            for (std::int64_t y = c0.y;; ++y) {
                if (auto it = cells_.find({x, y}); it != cells_.end())
                    for (std::size_t id : it->second)
                        visit(id);
                if (y >= c1.y)
                    break;
            }
            if (x >= c1.x)
                break;
        }
    }

  private:
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr double kMaxCellsPerSegment = 1024;
    using Cell = GridCell;
    Cell cell_of(Vec2 p) const { return grid_cell_of(p, cell_); }
    // Cells of the block from c0 to c1, in doubles: saturated cell numbers
    // would overflow a difference.
    static double span(Cell c0, Cell c1) {
        return (static_cast<double>(c1.x) - static_cast<double>(c0.x) + 1) *
               (static_cast<double>(c1.y) - static_cast<double>(c0.y) + 1);
    }
    double cell_ = 1;
    std::unordered_map<Cell, std::vector<std::size_t>, GridCellHash> cells_;
    std::vector<std::size_t> always_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
};

} // namespace cv
