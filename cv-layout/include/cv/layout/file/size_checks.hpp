#pragma once
// The counts and sizes of terrain and rolling-stock records, checked where
// they are used. The readers keep what the file says (a sculpt grid whose
// heights do not fill it, a bridge index past a road's end); the terrain
// model and the simulator ask here before they index or allocate, and get a
// clear error naming the object. Objects without an id are named by their
// position in their list, counting from 1.

#include <cstddef>
#include <optional>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/scenery.hpp"
#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/trains.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

// Most trees one forest scatters, and most cells of a ground grid: a few
// times what a large layout needs, small enough that a damaged density or
// cell size cannot exhaust memory.
inline constexpr std::size_t kMaxForestTrees = 200000;
inline constexpr std::size_t kMaxGroundCells = std::size_t{1} << 24;

// nx · ny, when the grid is usable: at least 2 nodes along each axis, a
// product that does not overflow and equals the number of heights, and a
// positive, finite cell size.
[[nodiscard]] Result<std::size_t> sculpt_node_count(const Sculpt &s);

// The grid's height offset at a plan point in mm (tenths / 10), bilinear
// between the four nodes around it; 0 outside the grid and for a grid that
// `sculpt_node_count` refuses.
double sculpt_offset_at(const Sculpt &s, Vec2 p);

// The terrain's own cell size, or `fallback` when it has none; an own size
// that is not positive and finite is an error.
[[nodiscard]] Result<double> terrain_cell_mm(const Terrain &t, double fallback);

struct GridSize {
    std::size_t nx = 0; // nodes along x
    std::size_t ny = 0;
    bool operator==(const GridSize &) const = default;
};
// Nodes of a grid of `cell_mm` covering `bounds`, at most kMaxGroundCells cells.
[[nodiscard]] Result<GridSize> ground_grid_size(const Bounds2 &bounds, double cell_mm);

// Plan area of a closed outline in mm², by the shoelace formula.
double outline_area_mm2(const std::vector<Vec2> &outline);

// Trees the forest at `number` in the terrain's list scatters: its area
// times its density, rounded; refused for a density that is negative or not
// finite, or a count beyond kMaxForestTrees.
[[nodiscard]] Result<std::size_t> forest_tree_count(const Forest &f, std::size_t number);

// The bridge stretches of the road at `number`: each index must start a
// stretch (the last point starts one only on a closed road).
[[nodiscard]] Result<std::vector<std::size_t>> road_bridge_spans(const Road &r, std::size_t number);

// The consist's lead vehicle, none for "the first locomotive"; a lead past
// the vehicle list is an error.
[[nodiscard]] Result<std::optional<std::size_t>> consist_lead(const Consist &c);

// An edge whose geometry can be walked: a polyline of at least two points,
// an arc of positive, finite radius and finite angles, finite points.
[[nodiscard]] Status check_edge_shape(const Edge &e);

} // namespace cv
