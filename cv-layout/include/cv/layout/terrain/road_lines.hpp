#pragma once
// What the 3-D view draws on and across roads: the level crossings where a
// road runs over open track at the track's height, and the painted lines
// of roads that carry the car system's guide wires. Derived on demand from
// a road's 3-D path. mm, degrees.

#include <cstddef>
#include <vector>

#include "cv/layout/terrain/drivable.hpp"
#include "cv/layout/terrain/edge_grid.hpp"
#include "cv/layout/terrain/line_tests.hpp"
#include "cv/layout/terrain/road_path.hpp"

namespace cv {

struct Layout;

struct CrossingEnd {
    double x = 0, y = 0, z = 0;
    double heading = 0; // 0 ≤ h < 360, away from the crossing
    bool operator==(const CrossingEnd &) const = default;
};

struct RailPoint {
    double x = 0, y = 0;
    double heading = 0; // of the track
    double z = 0;       // rail height
    bool operator==(const RailPoint &) const = default;
};

struct LevelCrossing {
    std::vector<RailPoint> rails; // where each crossed track's centre line meets the road
    CrossingEnd start, end;       // where the road has left the track's clearance
    double width_mm = 0;
    bool operator==(const LevelCrossing &) const = default;
};

// Edges neither in a tunnel nor on a bridge, ascending.
std::vector<std::size_t> open_edge_indices(const Layout &l);

// The crossings of the road's path with open track at the track's level
// (1.2 mm above the rail, within 0.5 mm), in order along the road.
std::vector<LevelCrossing> road_level_crossings(const Layout &l, const Road &r,
                                                const std::vector<RoadPathPoint> &samples);
// The open edges within the roadbed's half width of a point: what the
// crossings of every road of `l` read of the track, made once for them all.
EdgeGrid open_edge_grid(const Layout &l);
// The same crossings, the open edges given as `open_edge_grid(l)`.
std::vector<LevelCrossing> road_level_crossings(const Layout &l, const Road &r,
                                                const std::vector<RoadPathPoint> &samples,
                                                const EdgeGrid &open_edges);

struct GuidePose {
    Vec2 pos;
    double heading = 0;
    bool operator==(const GuidePose &) const = default;
};
// Poses every 5 mm or less along the guide edges that are no turnout's leg.
std::vector<GuidePose> guide_samples(const Layout &l);

// The edge lines near both sides of a road that carries a guide wire,
// broken where it opens into another drivable area, then the centre line
// midway between two guides at least 32 mm (at 1:87) apart.
std::vector<RoadLine> road_lane_lines(const Layout &l, const Road &r, std::size_t road_index,
                                      const std::vector<RoadPathPoint> &samples,
                                      const DrivableAreas &areas);
// The same, the guide poses given as `guide_samples(l)`.
std::vector<RoadLine> road_lane_lines(const Layout &l, const Road &r, std::size_t road_index,
                                      const std::vector<RoadPathPoint> &samples,
                                      const DrivableAreas &areas,
                                      const std::vector<GuidePose> &guides);

} // namespace cv
