#pragma once
// A uniform grid of square cells over plan points, for the neighbour
// searches that would otherwise compare every pair: gap finding, catenary
// masts abreast or crowding each other. Points come from the file and may
// be anywhere, so cell numbers saturate; points that are not finite are not
// stored, since every distance to them is NaN or infinite and no nearness
// test holds for them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "cv/base/saturate.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

class PointGrid {
  public:
    // `cell` in mm, positive and finite.
    explicit PointGrid(double cell) : cell_(cell) {}

    struct Cell {
        std::int64_t x = 0, y = 0;
        bool operator==(const Cell &) const = default;
    };

    static bool storable(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

    Cell cell_of(Vec2 p) const {
        return {saturate_cast<std::int64_t>(std::floor(p.x / cell_)),
                saturate_cast<std::int64_t>(std::floor(p.y / cell_))};
    }

    // False, storing nothing, for a point that is not finite.
    bool insert(Vec2 p, std::size_t id) {
        if (!storable(p))
            return false;
        cells_[cell_of(p)].push_back(id);
        return true;
    }

    // The ids stored in the cell of `p`, in insertion order.
    const std::vector<std::size_t> &at(Vec2 p) const {
        static const std::vector<std::size_t> none;
        if (!storable(p))
            return none;
        auto it = cells_.find(cell_of(p));
        return it == cells_.end() ? none : it->second;
    }

    // Calls f(id) for every point stored in the cells within `reach` mm of
    // the cell of `p` along each axis: every point at most `reach` mm from
    // `p` is among them. Nothing for a point that is not finite.
    template <class F> void near(Vec2 p, double reach, F &&f) const {
        if (!storable(p))
            return;
        Cell lo = cell_of({p.x - reach, p.y - reach}), hi = cell_of({p.x + reach, p.y + reach});
        for (std::int64_t x = lo.x;; ++x) {
            for (std::int64_t y = lo.y;; ++y) {
                if (auto it = cells_.find({x, y}); it != cells_.end())
                    for (std::size_t id : it->second)
                        f(id);
                if (y >= hi.y)
                    break;
            }
            if (x >= hi.x)
                break;
        }
    }

  private:
    struct CellHash {
        std::size_t operator()(const Cell &c) const {
            std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9e3779b97f4a7c15ull;
            h ^= static_cast<std::uint64_t>(c.y) + 0x7f4a7c159e3779b9ull + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h);
        }
    };
    double cell_;
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> cells_;
};

} // namespace cv
