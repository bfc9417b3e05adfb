#pragma once
// The ground as a triangle mesh for the 3-D viewers: a constrained Delaunay
// triangulation of the height field's corners where the ground bends, and
// of lines that must stay sharp (board outlines, the roadbed beside open
// track on the ground, both faces of every wall, the shores of water).
// Triangles outside the boards or touching a point without ground are
// dropped. mm.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

struct GroundMesh {
    std::vector<Vec3> points; // used by a triangle, in order of first use
    // Counter-clockwise in plan. Each starts at its least (x, y) corner and
    // the triangles are sorted by their corners, so the mesh does not depend
    // on the triangulation's face order; where four points lie on one circle
    // the diagonal follows CGAL's symbolic perturbation.
    std::vector<std::array<std::uint32_t, 3>> triangles;
    bool operator==(const GroundMesh &) const = default;

    // None for a field without a usable grid (fewer than 2 nodes along an
    // axis, a height list of the wrong length, a cell that is not a positive
    // finite length) and for a mesh past 2^32 vertices; empty without boards.
    static std::optional<GroundMesh> build(const Layout &l, const HeightField &f);
};

namespace ground_mesh {

// Appends the plan positions of the grid nodes the mesh needs for the block
// of w × h cells from node (i0, j0): its corners when every node lies within
// `tolerance` of the bilinear surface through them, else those of its
// quarters, down to single cells.
void grid_points(const HeightField &f, std::size_t i0, std::size_t j0, std::size_t w, std::size_t h,
                 double tolerance, std::vector<Vec2> &out);
// The line with extra points so that no step is longer than `step`; a
// closed result does not repeat its first point.
std::vector<Vec2> resample(const std::vector<Vec2> &points, bool closed, double step);

} // namespace ground_mesh

} // namespace cv
