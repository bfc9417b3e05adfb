#pragma once
// Telegraph poles beside the track of each pole line, at its spacing.

#include <cstddef>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct HeightField;

struct PolePlacement {
    Vec2 pos;
    double z_mm = 0;      // the ground there, else the track's height
    double heading = 0;   // direction of travel along the run, not normalised
    std::size_t line = 0; // index in the terrain's `pole_lines`
    bool operator==(const PolePlacement &) const = default;
};

// Most poles one edge carries: a tiny spacing on a long edge stays bounded.
inline constexpr std::size_t kMaxPolesPerEdge = 100000;

// Half a spacing (at least 20 mm) from the run's start, then every spacing
// across the joints; none over tunnel edges, which keep the rhythm.
std::vector<PolePlacement> pole_positions(const Layout &l, const HeightField *ground);

} // namespace cv
