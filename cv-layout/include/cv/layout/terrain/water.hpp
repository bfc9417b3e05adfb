#pragma once
// The reaches of a water surface after its steps have split it: the last
// step of the terrain model's polygon splitting gives each piece its level.

#include <cstddef>
#include <optional>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::terrain {

// One piece of the split surface: its outline and, per side, the step line
// (by position in the water's `steps`) that the side lies on.
struct WaterPiece {
    std::vector<Vec2> outline;
    std::vector<std::optional<std::size_t>> sides;
    bool operator==(const WaterPiece &) const = default;
};

// The step that bounds a piece and the level of the reach beyond it.
struct StepLevel {
    std::size_t step = 0;
    double level_mm = 0;
};

struct Reach {
    std::optional<std::size_t> step; // none: the piece keeps the water's own level
    std::vector<Vec2> outline;
    std::vector<std::optional<std::size_t>> sides;
    double level_mm = 0;
    bool operator==(const Reach &) const = default;
};

// One reach per (piece, assignment) pair, up to the shorter list.
std::vector<Reach> reach_levels(const std::vector<WaterPiece> &pieces,
                                const std::vector<std::optional<StepLevel>> &assignments,
                                double base_level_mm);

} // namespace cv::terrain
