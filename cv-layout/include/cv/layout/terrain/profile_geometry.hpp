#pragma once
// Heights along lines and the plan geometry the ground builder, the
// sections and the editor's terrain tools share: a height profile read at a
// distance (a monotone cubic through its points), read round a closed loop,
// the nearest point of a polyline, a strip widened at a corner, where a
// segment crosses polylines, the ground at a board's edge and a board's
// chord along a line. None means the question has no answer. mm.

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "cv/layout/scenery.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

namespace terrain {

// The profile (sorted by `at_mm`) at distance s: the monotone piecewise
// cubic Hermite curve through its points, flat at local extremes. Outside
// the points' range the end height when `clamp` is set or s lies within
// 1e-6 mm of the end, else none; none for no points.
std::optional<double> interpolate_points(const std::vector<ProfilePoint> &profile, double s,
                                         bool clamp);
// The profile read round a loop of length `period`, smooth across the seam;
// none for no points or a period that is not positive.
std::optional<double> interpolate_periodic(const std::vector<ProfilePoint> &profile, double period,
                                           double at);

} // namespace terrain

namespace geom {

// Where segments p + s·d and q + u·e cross: both parameters in [0, 1], ends
// included; segments with |d × e| below 1e-12 (parallel) never cross.
struct SegmentHit {
    double s = 0; // along the first
    double u = 0; // along the second
};
std::optional<SegmentHit> segment_hit(Vec2 p, Vec2 d, Vec2 q, Vec2 e);

struct NearestOnLine {
    double along = 0;    // distance along the polyline of the nearest point
    double distance = 0; // from the query to it
    bool operator==(const NearestOnLine &) const = default;
};
// `lengths` holds the distance along the line at each point; with `closed`
// the last point joins the first. Ties keep the earlier segment.
NearestOnLine nearest_on_polyline(const std::vector<Vec2> &points,
                                  const std::vector<double> &lengths, Vec2 q, bool closed);

// The half width `w` at vertex k widened as a mitred corner: w / max(cos(θ / 2), 1/3)
// for the turn θ there; w at the ends and beside a zero-length segment.
double mitre_width(const std::vector<Vec2> &points, std::size_t k, double w);

// Distances along the segment s → e where it crosses the polylines, with 0
// and its length, sorted, none within 1 mm of the one kept before it.
std::vector<double> segment_crossings(Vec2 s, Vec2 e, const std::vector<std::vector<Vec2>> &lines);

// Side of the closed outline nearest to p (side i from point i to point
// i + 1, the last back to 0; the lower index on a tie); none for no points.
std::optional<std::size_t> nearest_ring_edge(const std::vector<Vec2> &outline, Vec2 p);

} // namespace geom

// The ground height at the edge of the first board holding the point that
// has edge heights: its edge profile read round the outline, else the
// corner heights of the nearest side blended along it. None elsewhere.
std::optional<double> board_edge_height_at(const Layout &l, Vec2 p);

// The stretch of the line a → b, moved sideways by the part of `shift`
// across it, that lies on the board holding its midpoint: the pair of the
// line's crossings with the outline round the midpoint, at least 1 mm apart.
std::optional<std::array<Vec2, 2>> board_chord(const Layout &l, Vec2 a, Vec2 b, Vec2 shift);

} // namespace cv
