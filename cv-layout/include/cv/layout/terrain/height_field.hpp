#pragma once
// The computed ground: absolute heights on a regular grid, NaN where there
// is no ground, with the factor by which the sculpt counts at each node.

#include <cstddef>
#include <optional>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct HeightField {
    std::vector<double> heights;       // row-major: node (i, j) is i + j · nx
    std::vector<float> sculpt_weights; // 0 … 1; a node past the list counts as 1
    Vec2 origin;
    double cell_mm = 0;
    std::size_t nx = 0;
    std::size_t ny = 0;
    bool operator==(const HeightField &) const = default;

    // At least 2 nodes along each axis and a height for every node.
    bool usable() const;
    Vec2 node_pos(std::size_t i, std::size_t j) const {
        return {origin.x + static_cast<double>(i) * cell_mm,
                origin.y + static_cast<double>(j) * cell_mm};
    }
    // Bilinear between the four nodes round the point; none outside the
    // grid, and none when any of the four has no ground.
    std::optional<double> height_at(Vec2 p) const;
    // `height_at`, else the nearest node with ground among the 5 × 5 round
    // the nearest node (the first met, row by row, on a tie).
    std::optional<double> height_near(Vec2 p) const;
    // Adds the sculpt's offsets at the nodes, weighted; nodes without
    // ground stay without.
    void add_sculpt(const Sculpt &s);
};

} // namespace cv
