#pragma once
// Operator reach: how far a hand must reach in from the nearest open board
// side or access hatch, the tunnel track beyond the limit and proposed
// hatch positions. Sizes of a person, never scaled with the layout.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct Edge;

namespace reach {

inline constexpr double kLimitMm = 650;
inline constexpr double kSampleStepMm = 50;
inline constexpr double kAccessSpacingMm = 800;
inline constexpr std::size_t kMaxProposals = 51;
inline constexpr double kHatchSizeMm = 300;

// Outline of a new 300 × 300 mm access hatch centred on (x, y).
std::vector<Vec2> hatch_square(double x, double y);

} // namespace reach

struct ReachSample {
    std::size_t k = 0; // sample number along the edge
    Vec2 pos;
    double distance_mm = 0;
    bool operator==(const ReachSample &) const = default;
};

struct OutOfReach {
    std::string edge;
    Vec2 pos; // the edge's worst point
    double distance_mm = 0;
    bool operator==(const OutOfReach &) const = default;
};

// 0 inside an access hatch, else the distance to the nearest operator edge
// (hatch sides, board sides that are neither against a wall nor joints
// between boards); +infinity when there is none.
double reach_distance(const Layout &l, double x, double y);
// Of the samples k = 0 … n (at k × length / n), the first with the greatest distance.
std::optional<ReachSample> worst_reach_point(const Layout &l, const Edge &e, std::size_t n);
// The first sample k >= start whose distance exceeds the limit.
std::optional<ReachSample> first_unreachable_point(const Layout &l, const Edge &e, std::size_t n,
                                                   std::size_t start);
// Tunnel edges whose worst point is out of reach, in edge order.
std::vector<OutOfReach> unreachable_hidden_track(const Layout &l);
// At most 51 proposed hatch positions, worst first.
std::vector<Vec2> access_points(const Layout &l);

} // namespace cv
