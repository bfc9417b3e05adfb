#pragma once
// The reaches of a water surface: its outline cut along its step lines,
// each piece at its level, the side of a step reached first from the
// outline's first point keeping the level before the step.

#include <cstddef>
#include <optional>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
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

struct EdgeTag {
    bool cut = false;      // false: part of an edge of the outline
    std::size_t index = 0; // the cutting line, for a cut edge
    bool operator==(const EdgeTag &) const = default;
};

struct SplitPiece {
    std::vector<Vec2> outline;  // closed, the closing edge implied
    std::vector<EdgeTag> edges; // per edge from point k to k + 1, the last closing
    double level_mm = 0;
    std::optional<std::size_t> step; // the line whose level the piece took
    bool operator==(const SplitPiece &) const = default;
};

// Cuts a closed outline along each line, lengthened to twice its length
// beyond both ends, inside the piece that holds its midpoint; a line that
// is too short, misses, or runs along one edge cuts nothing.
std::vector<SplitPiece> split_by_lines(const std::vector<Vec2> &outline,
                                       const std::vector<WaterStep> &lines, double base_level_mm);

} // namespace cv::terrain
