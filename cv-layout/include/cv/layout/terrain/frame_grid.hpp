#pragma once
// The frame grid over a baseboard: ribs across its longest side and
// stringers along it, evenly spaced with equal margins at both edges, cut
// to the outline (a concave outline gives a line several pieces).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cv/layout/scenery.hpp"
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

// The `at_mm` of the points that lie 1 mm or more from the segment's ends
// and from its crossings with the polylines, in the given order: the heights
// a frame took from the ground rather than from its ends and crossings.
std::vector<double> distances_clear_of_crossings(Vec2 a, Vec2 b,
                                                 const std::vector<std::vector<Vec2>> &lines,
                                                 const std::vector<ProfilePoint> &points);

} // namespace cv::geom
