#pragma once
// Steps of the grade model: the points of a track run's height profile, and
// the stretches of an edge that remain after others are taken away (the
// tunnel stretches after the portals' shifts). Distances are mm along the
// run or the edge.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::grade {

struct RunPoint {
    std::optional<double> tangent;    // of the node's height lock
    std::optional<std::size_t> blend; // first vertical blend whose span holds the point
    std::string node;
    double distance_mm = 0;
    double z_mm = 0; // the node's height; 0 when the layout lacks the node
    bool locked = false;
    bool operator==(const RunPoint &) const = default;
};

// The span of a vertical blend along the run.
struct BlendSpan {
    double start_mm = 0;
    double end_mm = 0;
};

// (start, end) along an edge, start before end.
using Stretch = std::pair<double, double>;

// One point per (node, distance) pair, up to the shorter list. A blend
// holds a distance within its span widened by 1e-6 mm each way.
std::vector<RunPoint> profile_points(const Layout &l, const std::vector<std::string> &nodes,
                                     const std::vector<double> &distances,
                                     const std::vector<BlendSpan> &blends);

// Per edge, its stretches minus its removals, sorted by start (stable);
// pieces of 1e-6 mm or less are dropped. Pairs up to the shorter list.
std::vector<std::vector<Stretch>>
subtract_stretches(const std::vector<std::vector<Stretch>> &stretches,
                   const std::vector<std::vector<Stretch>> &removals);

} // namespace cv::grade
