#pragma once
// Small fixed ways in which the terrain model and the simulator sample the
// layout's geometry: offsets, nearest sides, side heights, strip cells,
// smoothing weights, grid rows and cross-section lines. The terrain decides
// where they apply; these only compute. Lengths mm, angles degrees.
//
// Direction at a path point i of n: from point max(i − 1, 0) to point
// min(i + 1, n − 1); the left normal is that turned by +90°.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::sampling {

// First index c + s, then c − s, for s = 0 … m, with lo < index < hi and at
// least g from every existing point (a NaN distance counts as far enough).
std::optional<std::size_t> free_index_near(const std::vector<Vec2> &samples, std::ptrdiff_t c,
                                           std::ptrdiff_t lo, std::ptrdiff_t hi, std::size_t m,
                                           const std::vector<Vec2> &existing, double g);

// Points [from, to) of the path moved by w along their left normal.
std::vector<Vec2> offset_polyline(const std::vector<Vec2> &path, double w, std::size_t from,
                                  std::size_t to);

// Whether a point lies within 5 mm of a side of any board's closed outline.
bool near_board_edge(const Layout &l, Vec2 p);

// Handles of each outline point: zero near a board edge, else what
// `auto_handles` gives for the point's index (`terrain::auto_handles_all`
// passes the terrain's default handles).
std::vector<Handles> outline_handles(
    const Layout &l, const std::vector<Vec2> &pts, bool closed,
    const std::function<Handles(const std::vector<Vec2> &, std::size_t, bool)> &auto_handles);

// Index of the side (points[i], points[i + 1 mod n]) nearest to p; none for no points.
std::optional<std::size_t> nearest_polygon_edge(const std::vector<Vec2> &polygon, Vec2 p);

// Heights along a distance, sorted by distance: (distance, height).
using HeightList = std::vector<std::pair<double, double>>;
// Linear interpolation of the list at `distance`; clamped to the end values
// when asked, else none outside. None for an empty list.
std::optional<double> interpolate_points(const HeightList &list, double distance, bool clamp);

struct SideSpec {
    std::optional<HeightList> heights;
    std::optional<double> fixed;
};
struct SideHeight {
    double x = 0, y = 0;
    double low = 0, high = 0;
    bool operator==(const SideHeight &) const = default;
};
using GroundFn = std::function<std::optional<double>(Vec2)>;
// `path` points with their distance along the path; side 1 lies w to the
// right, side 2 w to the left. `ground` may be empty (no terrain grid).
std::vector<SideHeight> side_heights(const std::vector<std::pair<Vec2, double>> &path, double w,
                                     const SideSpec &side1, const SideSpec &side2,
                                     const GroundFn &ground);

struct Grid {
    Vec2 origin;
    double cell = 0;
    std::size_t columns = 0;
};
struct Strip {
    Vec2 pos;
    double heading = 0;
    double width = 0;
    double height = 0;
    std::optional<double> min_half_width;
};
// k is the layout's scale factor; a strip reaches 2a + b along its heading.
std::vector<bool> strip_cells(const Grid &g, const std::vector<bool> &mask,
                              const std::vector<Strip> &strips, double a, double b, double k);
std::vector<std::pair<bool, double>> strip_floor(const Grid &g, const std::vector<bool> &mask,
                                                 const std::vector<Strip> &strips, double a,
                                                 double b);
std::vector<double> strip_blend(const Grid &g, const std::vector<bool> &mask,
                                const std::vector<Strip> &strips, double a, double b, double k);

// The terrain's crossing test of a cross-section frame with a point and heading.
struct SectionFrame {
    Vec2 origin;
    double angle = 0;
    Vec2 tangent, normal;
    double lateral_limit = 0;
};
std::optional<double> section_crossing(const SectionFrame &f, Vec2 p, double heading);
std::vector<std::vector<double>> section_frames(const std::vector<Vec2> &path,
                                                const std::vector<std::pair<Vec2, double>> &points,
                                                double lateral_limit);

struct OffsetSample {
    bool fails = false;
    Vec2 point;
    double height = 0;
    bool operator==(const OffsetSample &) const = default;
};
using AreaTest = std::function<bool(Vec2, double, double)>;
// The area test is called with the moved point, `p1` and 2 × `length`.
std::vector<OffsetSample> offset_test(const std::vector<Vec3> &path, double d, const AreaTest &test,
                                      double p1, double length);

struct GapMidpoint {
    bool found = false;
    Vec2 point;
    double height = 0;
    bool operator==(const GapMidpoint &) const = default;
};
std::vector<GapMidpoint> narrowest_gap_midpoints(const std::vector<Vec3> &path,
                                                 const std::vector<std::vector<double>> &positions,
                                                 double min_gap);

struct SmoothVertex {
    bool flag = false;
    std::size_t count = 0; // at most 4
    std::array<std::size_t, 4> neighbours{};
};
std::vector<double> smoothing_weights(const std::vector<SmoothVertex> &v, double q);

struct CandidateHit {
    std::size_t edge = 0; // position in the layout's edges
    double offset_mm = 0;
    double distance_mm = 0;
    bool operator==(const CandidateHit &) const = default;
};
std::optional<CandidateHit> nearest_candidate_edge(const Layout &l,
                                                   const std::vector<std::size_t> &candidates,
                                                   Vec2 p, double limit);

std::vector<Vec2> two_point_line(Vec2 base, Vec2 u, double t0, double t1);

// `heights` row by row with `stride` values per row.
bool grid_row_fits(const std::vector<double> &heights, std::size_t stride, std::size_t c0,
                   std::size_t r0, std::size_t n, std::size_t m,
                   const std::array<double, 4> &corners, double tolerance, std::size_t j);

// Five lines joining point k of every cross-section, appended to the mesh's
// constraint lines when there are two or more; the cross-sections are emptied.
void section_lines(std::vector<std::array<Vec3, 5>> &sections,
                   std::vector<std::vector<Vec3>> &lines);

} // namespace cv::sampling
