#pragma once
// The frame grid over a baseboard: ribs across its longest side and
// stringers along it, evenly spaced with equal margins at both edges, cut
// to the outline (a concave outline gives a line several pieces).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::geom {

enum class GridFamily : std::uint8_t { rib, stringer };

struct GridLine {
    GridFamily family = GridFamily::rib;
    std::size_t index = 0; // within its family, by increasing offset
    Vec2 start, end;
    bool operator==(const GridLine &) const = default;
};

// Ribs, then stringers; a spacing of 0 or less gives none of that family.
// Pieces of 1 mm or less are dropped.
std::vector<GridLine> polygon_grid_lines(const std::vector<Vec2> &outline, double rib_mm,
                                         double stringer_mm);

} // namespace cv::geom
