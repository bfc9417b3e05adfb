#pragma once
// A terrain road in three dimensions: its curved centre line cut into
// pieces of at most 10 mm, its height following the smoothed ground, the
// heights the user set, straight over bridges, above water and level with
// the track where it crosses it.

#include <cstddef>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct HeightField;

struct RoadCentre {
    std::vector<Vec2> points;
    std::vector<std::size_t> segment; // per point: the road segment it lies on
    std::vector<std::size_t> first;   // per segment, and one closing entry: its first point
    std::size_t segments = 0;
};

// The curved centre line, one segment from point s to s + 1 (a closed road
// of 3 or more points back to 0), the last point closing the list. Empty
// below 2 points.
RoadCentre road_centre_samples(const Road &r);
// The points of the centre samples.
std::vector<Vec2> road_curve_points(const Road &r);

struct RoadPathPoint {
    double x = 0, y = 0, z = 0;
    bool on_bridge = false; // inside a bridge segment, not on its bank samples
    bool operator==(const RoadPathPoint &) const = default;
};

// One point per centre sample; empty below 2 points.
std::vector<RoadPathPoint> road_path_3d(const Layout &l, const Road &r, const HeightField &ground);

} // namespace cv
