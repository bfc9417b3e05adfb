#pragma once
// Geometry for the frame builder and the print pages: where a vertical line
// crosses a board's outline, the cut positions inside an edge, and points
// along all track.

#include <utility>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
}

namespace cv::edit::frames {

using Segment = std::pair<Vec2, Vec2>;

struct Crossing {
    double y = 0;
    Segment segment;
    bool operator==(const Crossing &) const = default;
};

// Near-vertical segments (|dx| <= 1e-9) never cross; both ends count, so a
// line through a vertex meets both sides sharing it.
std::vector<Crossing> vertical_crossings(const std::vector<Segment> &segments, double x);
// The cuts strictly inside (xa, xb), 1e-6 mm away from either end, in the cuts' order.
std::vector<double> cuts_inside(const std::vector<double> &cuts, double xa, double xb);

} // namespace cv::edit::frames

namespace cv::edit::print {

// The points of every edge's geometry sampled every 20 mm, edge after edge.
std::vector<Vec2> track_points(const Layout &l);

} // namespace cv::edit::print
