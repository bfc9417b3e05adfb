#pragma once
// The computed ground drawn as contour lines: per level, the segments where
// the ground passes it, cell by cell (marching squares), never joined.

#include <array>
#include <vector>

#include "cv/layout/terrain/height_field.hpp"

namespace cv {

struct ContourLevel {
    double height = 0;
    std::vector<std::array<Vec2, 2>> segments;
    bool operator==(const ContourLevel &) const = default;
};

inline constexpr std::size_t kMaxContourLevels = 400;

// Every multiple of `interval_mm` strictly between the lowest and highest
// ground (at most 400), cut 0.05 mm above the level so that nodes on it are
// not ambiguous. Empty for an interval that is not positive or a field
// without ground or without a full grid.
std::vector<ContourLevel> contour_lines(const HeightField &f, double interval_mm);

} // namespace cv
