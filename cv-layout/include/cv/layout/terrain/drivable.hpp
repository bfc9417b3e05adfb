#pragma once
// Where road vehicles can drive: the bands of the terrain's roads and the
// areas of its squares, with a point test and the stretches of a track edge
// outside all of them; and a wall's top and foot heights along it. Built
// fresh on each request. mm.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct Edge;

struct WallHeights {
    std::optional<double> top, foot;
    bool operator==(const WallHeights &) const = default;
};
// At `at_mm` along the wall: its `top`/`foot` lists (clamped to their ends),
// else `high_mm`/`low_mm`.
WallHeights wall_heights_at(const Wall &w, double at_mm);

struct DrivableRoad {
    std::vector<Vec2> centre; // at most 10 mm apart
    double half_width_mm = 0;
    Vec2 min, max;         // the centre's box grown by the half width
    std::size_t road = 0;  // position in the terrain's roads
};

struct DrivableAreas {
    std::vector<DrivableRoad> roads;       // roads of 2 or more points
    std::vector<std::vector<Vec2>> squares; // closed outlines of squares of 3 or more points

    // Inside a square (at least `margin_mm` from its sides when positive) or
    // within the half width less the margin of a road other than `skip_road`.
    bool contains(Vec2 p, std::optional<std::size_t> skip_road, double margin_mm) const;
    // (from, to) along the edge, in its nominal length, of the stretches
    // outside every road and square, tested every 5 mm or less.
    std::vector<std::pair<double, double>> stretches_outside(const Edge &e) const;
};

DrivableAreas drivable_areas(const Layout &l);

} // namespace cv
