#pragma once
// The small tools the ground builder and the fitting of the ground to the
// track call again and again on a regular grid of nodes: the nodes near a
// point, a line densified to the grid's resolution, closed outlines as line
// features, and the matrix-free operator of the skin solve. Node (i, j) is
// index i + j · nx and stands at origin + (i, j) · cell_mm.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

struct HeightField;

namespace grid {

struct Frame {
    Vec2 origin;
    double cell_mm = 0;
    std::size_t nx = 0;
    std::size_t ny = 0;

    std::size_t size() const { return nx * ny; }
    Vec2 pos(std::size_t i, std::size_t j) const {
        return {origin.x + static_cast<double>(i) * cell_mm,
                origin.y + static_cast<double>(j) * cell_mm};
    }
    Vec2 pos(std::size_t index) const { return pos(index % nx, index / nx); }
    // A plan point in grid units: (p − origin) / cell_mm.
    Vec2 to_grid(Vec2 p) const {
        return {(p.x - origin.x) / cell_mm, (p.y - origin.y) / cell_mm};
    }
};

Frame frame_of(const HeightField &f);

// A line feature in grid units, with a height (mm) at each end.
struct FeatureSegment {
    Vec2 a, b;
    double height_a = 0, height_b = 0;
    double half_width = 0; // grid units
    bool operator==(const FeatureSegment &) const = default;
};

// Nodes whose value is a number within max(radius, cell_mm / 2) of (x, y),
// row by row; empty for a point or radius that is not finite.
std::vector<std::size_t> nodes_within(const Frame &g, const std::vector<double> &values, double x,
                                      double y, double radius);
// The same search over the nodes whose mask entry is set.
std::vector<std::size_t> marked_nodes_within(const Frame &g, const std::vector<std::uint8_t> &mask,
                                             double x, double y, double radius);

// The polyline with points added so that none is more than half a cell from
// the next (at most nx + ny steps per segment); the last point kept.
std::vector<Vec2> densify_half_cell(const Frame &g, const std::vector<Vec2> &polyline);

// Every side of the closed ring, the closing one last, at one height and
// no width, in grid units.
void push_ring_segments(const Frame &g, const std::vector<Vec2> &ring, double height,
                        std::vector<FeatureSegment> &segments);

// The skin system's left-hand side: a membrane term weighted by `lambda`
// and the umbrella operator's transpose applied to the umbrella values;
// 0 at nodes that are not free. `neighbours` holds 4 slots per node, of
// which the first `degrees[i]` are used.
std::vector<double> skin_operator(const std::vector<double> &x,
                                  const std::vector<std::array<std::size_t, 4>> &neighbours,
                                  const std::vector<std::uint8_t> &degrees,
                                  const std::vector<std::uint8_t> &free, double lambda);

} // namespace grid

} // namespace cv
