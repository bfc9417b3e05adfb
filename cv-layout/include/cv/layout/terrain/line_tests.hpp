#pragma once
// Small tests and edits the terrain tools share: whether a point's curve
// handles are empty and an outline closed, sampled lines split at their
// gaps, where an outline side crosses a line, whether a track pose lies on
// a line, and a profile's heights replaced by the user's. mm, degrees.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

enum class RoadLineStyle : std::uint8_t { edge, centre };

// A painted line: at least two points.
struct RoadLine {
    std::vector<Vec3> points;
    RoadLineStyle style = RoadLineStyle::edge;
    bool operator==(const RoadLine &) const = default;
};

// A line through `origin` along the unit `along`, with the unit `across`.
struct TestLine {
    Vec2 origin;
    Vec2 along, across;
    double heading_deg = 0;
    double half_length = 0;
};

namespace terrain {

// Both handles shorter than 1e-9 mm.
bool is_zero(const Handles &h);
// At least 4 points, the last within 1e-6 mm of the first.
bool is_closed_ring(const std::vector<Vec2> &points);
// The runs of consecutive points between gaps (none), each of two or more
// points, in order.
std::vector<RoadLine> point_runs(const std::vector<std::optional<Vec3>> &entries,
                                 RoadLineStyle style);
// A pose within 3 mm beside the line and its half length along it, running
// with or against it (within 15°): its distance along the line.
std::optional<double> pose_on_line(Vec2 p, double heading_deg, const TestLine &line);

} // namespace terrain

namespace geom {
// Where side i of the closed outline (point i to i + 1, the last closing)
// crosses the line, as a distance along it; a side touching the line with
// one end counts only when its other end lies on the positive side.
std::optional<double> edge_line_crossing(const std::vector<Vec2> &outline, std::size_t i,
                                         const TestLine &line);
} // namespace geom

// The user's new heights for the profile: sampled heights the user left as
// they were are dropped, and the profile no longer counts as sampled.
void set_profile_heights(Profile &p, std::vector<ProfilePoint> heights);

} // namespace cv
