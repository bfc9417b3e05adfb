#pragma once
// The square cells the segment searches bucket by: a cell's numbers along
// x and y from the origin, saturated, as the points come from the file and
// may lie anywhere.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "cv/base/saturate.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct GridCell {
    std::int64_t x = 0, y = 0;
    bool operator==(const GridCell &) const = default;
};

struct GridCellHash {
    std::size_t operator()(const GridCell &c) const {
        return static_cast<std::size_t>(static_cast<std::uint64_t>(c.x) * 0x9e3779b97f4a7c15ull ^
                                        static_cast<std::uint64_t>(c.y));
    }
};

// The cell of side `size` mm that holds `p`.
inline GridCell grid_cell_of(Vec2 p, double size) {
    return {saturate_cast<std::int64_t>(std::floor(p.x / size)),
            saturate_cast<std::int64_t>(std::floor(p.y / size))};
}

} // namespace cv
