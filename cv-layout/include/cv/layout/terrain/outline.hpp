#pragma once
// Drawn terrain lines as polylines: cubic curves between points whose
// handles are set, the editor's default handles, walking along polylines
// and ear-clipping flat outlines. Pure functions; short or degenerate input
// gives the empty or copied result stated for each. Lengths mm.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
}

namespace cv::terrain {

// Handles shorter than this count as zero.
inline constexpr double kZeroHandleMm = 1e-9;

// Whether any handle of the line has an offset of at least 1e-9 mm.
bool has_curves(const std::vector<Handles> &handles);
// Whether any drawn line of the terrain is curved.
bool has_curves(const Terrain &t);

// The line with each curved stretch replaced by 4 … 64 points of its cubic
// Bézier curve (one step per 4 mm of control polygon); a copy of the points
// when nothing is curved. A closed result does not repeat its first point.
std::vector<Vec2> outline_polyline(const std::vector<Vec2> &points,
                                   const std::vector<Handles> &handles, bool closed);
// Smooth default handles of point i: parallel to the chord of its
// neighbours, a third of the way to each; zero at an open line's ends and
// for fewer than 3 points.
Handles auto_handles(const std::vector<Vec2> &points, std::size_t i, bool closed);
// `auto_handles` for every point, zero for points within 5 mm of a board edge.
std::vector<Handles> auto_handles_all(const Layout &l, const std::vector<Vec2> &points,
                                      bool closed);

// Stringer names: 0 "A", 25 "Z", 26 "AA", 702 "AAA".
std::string column_letters(std::size_t n);

} // namespace cv::terrain

namespace cv::geom {

std::vector<double> cumulative_lengths(const std::vector<Vec2> &points);
// Position and unit direction at distance s, clamped to the ends; (0, 0)
// and (1, 0) for no points. `lengths` from `cumulative_lengths` of the points.
std::pair<Vec2, Vec2> point_at_distance(const std::vector<Vec2> &points,
                                        const std::vector<double> &lengths, double s);

struct Ring {
    std::vector<Vec2> points; // the first point repeated at the end
    std::vector<double> lengths;
    double perimeter = 0;
};
Ring closed_ring_lengths(const std::vector<Vec2> &points);

// Ear clipping of a simple polygon of either orientation; index triples
// into `points`, counter-clockwise. A polygon in which no ear is found
// (self-crossing, degenerate) gives the triangles found until then.
std::vector<std::array<std::size_t, 3>> triangulate_polygon(const std::vector<Vec2> &points);

} // namespace cv::geom
