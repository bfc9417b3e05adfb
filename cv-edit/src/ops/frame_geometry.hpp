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

// Every edge's geometry as a line through points sampled every 20 mm
// (a straight is its two ends), one line per edge.
std::vector<std::vector<Vec2>> track_lines(const Layout &l);

// True when the segment from `a` to `b` touches the closed box
// [x0, x1] x [y0, y1]: an end inside, or the segment passing through.
bool segment_meets_box(Vec2 a, Vec2 b, double x0, double y0, double x1, double y1);

} // namespace cv::edit::print
