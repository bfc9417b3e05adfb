/*
 * Computes points, heights, weights and distances along polylines, over masked grids and against
 * layout edges. Nothing is kept between calls: each function works from its arguments. The
 * polyline functions take their direction from the neighbours of a point and step sideways from
 * it, while the strip functions turn each grid cell into a distance along and across a strip.
 * Results given per point or per cell keep the index of their input, so callers can match them up.
 */
#include "cv/layout/terrain/sampling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/layout/index.hpp"

namespace cv::sampling {

namespace {

// Runs from the previous point to the next, and one-sided at the ends. It is not halved, as
// callers use only its direction. A single point gives a zero vector; the list must not be empty,
// because n - 1 would wrap.
Vec2 central_diff(const std::vector<Vec2> &pts, std::size_t i) {
    const std::size_t n = pts.size();
    return pts[std::min(i + 1, n - 1)] - pts[i == 0 ? 0 : i - 1];
}

// Direction (1, 0) gives (0, 1). The lower bound on the length avoids a division by zero, so a
// zero direction gives a zero normal and an offset point stays on its path.
Vec2 left_normal(Vec2 d) {
    double len = std::max(d.length(), 1e-9);
    return {-d.y / len, d.x / len};
}

// Clamping t keeps the foot point on the side: for a (0, 0), b (10, 0) and p (13, 4), t is cut
// from 1.3 to 1 and the distance is 5. A side without length is measured as the point a.
double distance_to_side(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 d = b - a;
    double len2 = d.dot(d);
    if (!(len2 > 0))
        return Vec2::distance(p, a);
    double t = std::clamp((p - a).dot(d) / len2, 0.0, 1.0);
    return Vec2::distance(p, a + t * d);
}

std::vector<Vec2> plan(const std::vector<Vec3> &path) {
    std::vector<Vec2> out;
    out.reserve(path.size());
    for (const Vec3 &p : path)
        out.push_back(p.xy());
    return out;
}

struct StripFrame {
    double along, across;
};
// along is signed and negative behind the start of the strip; across is absolute, so both sides of
// the strip are treated alike.
StripFrame relative(const Strip &s, Vec2 p) {
    Vec2 d = p - s.pos;
    return {d.dot(dir(s.heading)), std::abs(d.dot(dir(s.heading + 90)))};
}

// Cells are stored row by row: with 5 columns, index 7 is column 2, row 1. The column count must
// not be zero.
Vec2 cell_point(const Grid &g, std::size_t i) {
    return {static_cast<double>(i % g.columns) * g.cell + g.origin.x,
            static_cast<double>(i / g.columns) * g.cell + g.origin.y};
}

// Calls fn(index, point) for every cell whose mask flag is set; nothing
// for a grid without columns.
template <class Fn> void for_masked_cells(const Grid &g, const std::vector<bool> &mask, Fn fn) {
    if (g.columns == 0)
        return;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            fn(i, cell_point(g, i));
}

// Width 60 and k = 1 give 65; a minimum of 80 would raise that to 80. A NaN minimum is ignored.
double reach_half_width(const Strip &s, double k) {
    double m = 35 * k + s.width / 2;
    return s.min_half_width && !std::isnan(*s.min_half_width) ? std::max(m, *s.min_half_width) : m;
}

} // namespace

// Searches outwards from c and tries the higher index first, so c = 5 tests 5, 6, 4, 7, 3 up to m
// steps away. Both lo and hi are excluded, and a sample exactly g from an existing point is still
// accepted.
std::optional<std::size_t> free_index_near(const std::vector<Vec2> &samples, std::ptrdiff_t c,
                                           std::ptrdiff_t lo, std::ptrdiff_t hi, std::size_t m,
                                           const std::vector<Vec2> &existing, double g) {
    auto ok = [&](std::ptrdiff_t idx) {
        if (!(lo < idx && idx < hi) || idx < 0 || static_cast<std::size_t>(idx) >= samples.size())
            return false;
        Vec2 p = samples[static_cast<std::size_t>(idx)];
        return std::all_of(existing.begin(), existing.end(),
                           [&](Vec2 e) { return !(Vec2::distance(p, e) < g); });
    };
    // The span comes from the caller; it never needs to pass the samples.
    const std::size_t span = std::min(m, samples.size());
    for (std::size_t s = 0; s <= span; ++s) {
        for (std::ptrdiff_t idx :
             {c + static_cast<std::ptrdiff_t>(s), c - static_cast<std::ptrdiff_t>(s)})
            if (ok(idx))
                return static_cast<std::size_t>(idx);
    }
    return std::nullopt;
}

// A positive w shifts to the left of travel. Directions come from the whole path, so a partial
// range from..to (to excluded) gives the same points as the full offset would there.
std::vector<Vec2> offset_polyline(const std::vector<Vec2> &path, double w, std::size_t from,
                                  std::size_t to) {
    std::vector<Vec2> out;
    to = std::min(to, path.size());
    for (std::size_t i = from; i < to; ++i)
        out.push_back(path[i] + w * left_normal(central_diff(path, i)));
    return out;
}

bool near_board_edge(const Layout &l, Vec2 p) {
    for (const Board &b : l.boards) {
        const auto &o = b.outline;
        // The modulo joins the last corner to the first, so the closing side counts too.
        for (std::size_t i = 0; i < o.size(); ++i)
            if (distance_to_side(p, o[i], o[(i + 1) % o.size()]) <= 5)
                return true;
    }
    return false;
}

// Points near a board edge, and all points when no callback is given, get default handles, so the
// result has one entry per point.
std::vector<Handles> outline_handles(
    const Layout &l, const std::vector<Vec2> &pts, bool closed,
    const std::function<Handles(const std::vector<Vec2> &, std::size_t, bool)> &auto_handles) {
    std::vector<Handles> out;
    out.reserve(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i)
        out.push_back(near_board_edge(l, pts[i]) || !auto_handles ? Handles{}
                                                                  : auto_handles(pts, i, closed));
    return out;
}

// Edge i runs from corner i to the next, the last one back to corner 0. On a tie the lower index
// wins; an empty polygon gives no result.
std::optional<std::size_t> nearest_polygon_edge(const std::vector<Vec2> &polygon, Vec2 p) {
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        double d = distance_to_side(p, polygon[i], polygon[(i + 1) % polygon.size()]);
        if (!best || d < best_d)
            best = i, best_d = d;
    }
    return best;
}

// The list must be sorted by distance for the binary search. Between (0, 10) and (20, 30),
// distance 5 gives 15. Outside the list, clamp returns the end height; without it only an exact
// hit on an end counts.
std::optional<double> interpolate_points(const HeightList &list, double distance, bool clamp) {
    if (list.empty() || std::isnan(distance))
        return std::nullopt;
    if (distance <= list.front().first)
        return clamp || distance == list.front().first ? std::optional(list.front().second)
                                                       : std::nullopt;
    if (distance >= list.back().first)
        return clamp || distance == list.back().first ? std::optional(list.back().second)
                                                      : std::nullopt;
    // The returns above leave only distances strictly between the two ends, so the iterator is
    // neither begin nor end and it - 1 is valid.
    auto it =
        std::upper_bound(list.begin(), list.end(), distance,
                         [](double d, const std::pair<double, double> &e) { return d < e.first; });
    const auto &[d1, h1] = *it;
    const auto &[d0, h0] = *(it - 1);
    double span = d1 - d0;
    return span > 0 ? h0 + (h1 - h0) * (distance - d0) / span : h1;
}

std::vector<SideHeight> side_heights(const std::vector<std::pair<Vec2, double>> &path, double w,
                                     const SideSpec &side1, const SideSpec &side2,
                                     const GroundFn &ground) {
    std::vector<Vec2> pts;
    pts.reserve(path.size());
    for (const auto &[p, _] : path)
        pts.push_back(p);
    std::vector<SideHeight> out;
    out.reserve(path.size());
    for (std::size_t j = 0; j < path.size(); ++j) {
        // Plain names: clang does not capture structured bindings in lambdas.
        const Vec2 p = path[j].first;
        const double h = path[j].second;
        Vec2 d = central_diff(pts, j);
        double len = d.length();
        // This normal points right of travel, opposite to left_normal: direction (1, 0) gives (0,
        // -1). Side 1 is therefore on the right and side 2 on the left.
        Vec2 v = len > 1e-9 ? Vec2{d.y / len, -d.x / len} : Vec2{0, -1};
        // Sources are tried in order: height list, fixed height, ground, then 0. The list is
        // clamped, so only an empty list or a NaN distance falls through to the next source.
        auto side = [&](const SideSpec &s, Vec2 at) {
            if (s.heights)
                if (auto z = interpolate_points(*s.heights, h, true))
                    return *z;
            if (s.fixed)
                return *s.fixed;
            if (ground)
                if (auto z = ground(at))
                    return *z;
            return 0.0;
        };
        double z1 = side(side1, p + w * v), z2 = side(side2, p - w * v);
        // fmin and fmax skip a NaN, so if one side has no number both values take the other side's
        // height.
        out.push_back({p.x, p.y, std::fmin(z1, z2), std::fmax(z1, z2)});
    }
    return out;
}

// A strip runs 2 * a + b from its start: a = 20 and b = 10 cover 0 to 50, ends included. Cells
// outside the mask stay false.
std::vector<bool> strip_cells(const Grid &g, const std::vector<bool> &mask,
                              const std::vector<Strip> &strips, double a, double b, double k) {
    std::vector<bool> out(mask.size(), false);
    for_masked_cells(g, mask, [&](std::size_t i, Vec2 p) {
        out[i] = std::any_of(strips.begin(), strips.end(), [&](const Strip &s) {
            auto r = relative(s, p);
            return r.along >= 0 && r.along <= 2 * a + b && r.across <= reach_half_width(s, k);
        });
    });
    return out;
}

// Uses the bare strip width, without the extra reach of strip_cells. Where strips overlap, the
// lowest height counts.
std::vector<std::pair<bool, double>> strip_floor(const Grid &g, const std::vector<bool> &mask,
                                                 const std::vector<Strip> &strips, double a,
                                                 double b) {
    std::vector<std::pair<bool, double>> out(mask.size(), {false, 0.0});
    for_masked_cells(g, mask, [&](std::size_t i, Vec2 p) {
        bool inside = false;
        double low = std::numeric_limits<double>::infinity();
        for (const Strip &s : strips) {
            auto r = relative(s, p);
            if (!(r.along >= 0 && r.along <= 2 * a + b && r.across <= s.width / 2))
                continue;
            inside = true;
            // A strip with a NaN height still marks the cell as inside. If no covering strip has a
            // height, the result is true with infinity, which callers must expect.
            if (!std::isnan(s.height))
                low = std::min(low, s.height);
        }
        if (inside)
            out[i] = {true, low};
    });
    return out;
}

// The mask gives only the number of cells here; its flags are not read.
std::vector<double> strip_blend(const Grid &g, const std::vector<bool> &mask,
                                const std::vector<Strip> &strips, double a, double b, double k) {
    std::vector<double> out(mask.size(), 0.0);
    if (g.columns == 0)
        return out;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        Vec2 p = cell_point(g, i);
        double best = 0;
        for (const Strip &s : strips) {
            auto rel = relative(s, p);
            double m = reach_half_width(s, k);
            double r = std::min(
                {rel.along / b, (a - rel.along) / (2 * b), (m + a - rel.across) / (2 * b)});
            // With b = 0 and along = 0 the first ratio is 0 / 0. Clamp would pass that NaN on, so
            // it becomes weight 0.
            double wgt = std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 1.0);
            // Overlapping strips take the largest weight instead of a sum, which keeps the result
            // within 0 to 1.
            best = std::max(best, wgt);
        }
        out[i] = best;
    }
    return out;
}

// Returns the signed offset along the frame's normal. Both senses of travel count: a heading
// difference of 170 passes as 10 does, while 90 is a crossing at too steep an angle and is
// dropped.
std::optional<double> section_crossing(const SectionFrame &f, Vec2 p, double heading) {
    Vec2 d = p - f.origin;
    double along = f.tangent.dot(d), across = f.normal.dot(d);
    double dh = heading_diff(heading, f.angle);
    if (std::abs(along) <= 3 && std::abs(across) <= f.lateral_limit &&
        (std::abs(dh) < 15 || std::abs(dh) > 165))
        return across;
    return std::nullopt;
}

std::vector<std::vector<double>> section_frames(const std::vector<Vec2> &path,
                                                const std::vector<std::pair<Vec2, double>> &points,
                                                double lateral_limit) {
    std::vector<std::vector<double>> out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        double angle = heading_of(central_diff(path, i));
        SectionFrame f{path[i], angle, dir(angle), dir(angle + 90), lateral_limit};
        std::vector<double> hits;
        for (const auto &[p, h] : points)
            if (auto x = section_crossing(f, p, h))
                hits.push_back(*x);
        // A point without hits still adds an empty list, so the lists stay aligned with the path,
        // the layout narrowest_gap_midpoints reads.
        out.push_back(std::move(hits));
    }
    return out;
}

// The height is taken from the path point itself, not from the shifted spot. Without a test
// function every sample reports false.
std::vector<OffsetSample> offset_test(const std::vector<Vec3> &path, double d, const AreaTest &test,
                                      double p1, double length) {
    const std::vector<Vec2> pts = plan(path);
    std::vector<OffsetSample> out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        Vec2 q = pts[i] + d * left_normal(central_diff(pts, i));
        out.push_back({test ? test(q, p1, 2 * length) : false, q, path[i].z});
    }
    return out;
}

// Positions are offsets along the left normal. For -30, 0 and 20 with min_gap 25, the gaps are 30,
// 50 and 20; 20 is too small, so 30 wins and the midpoint lies at -15, right of the path.
std::vector<GapMidpoint> narrowest_gap_midpoints(const std::vector<Vec3> &path,
                                                 const std::vector<std::vector<double>> &positions,
                                                 double min_gap) {
    const std::vector<Vec2> pts = plan(path);
    std::vector<GapMidpoint> out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::optional<std::pair<double, double>> best;
        double best_gap = 0;
        // positions may be shorter than the path; the remaining points get a default entry, which
        // keeps the indices aligned.
        if (i < positions.size()) {
            const auto &ps = positions[i];
            for (std::size_t a = 0; a < ps.size(); ++a)
                for (std::size_t b = a + 1; b < ps.size(); ++b) {
                    double gap = std::abs(ps[a] - ps[b]);
                    if (gap >= min_gap && (!best || gap < best_gap))
                        best = std::pair{ps[a], ps[b]}, best_gap = gap;
                }
        }
        if (best)
            out.push_back(
                {true,
                 pts[i] + (best->first + best->second) / 2 * left_normal(central_diff(pts, i)),
                 path[i].z});
        else
            out.push_back({});
    }
    return out;
}

// A flagged vertex gets 1 + count * q plus 1 / n² for each neighbour that has n neighbours itself.
// Two neighbours with counts 2 and 4 and q = 0.5 give 1 + 1 + 0.25 + 0.0625 = 2.3125.
std::vector<double> smoothing_weights(const std::vector<SmoothVertex> &v, double q) {
    std::vector<double> out;
    out.reserve(v.size());
    for (const SmoothVertex &x : v) {
        if (!x.flag) {
            out.push_back(1);
            continue;
        }
        // The loop below reads count entries of neighbours, so the limit has to hold before it
        // starts.
        CV_CHECK(x.count <= 4, "a smoothing vertex has at most four neighbours");
        double w = 1 + static_cast<double>(x.count) * q;
        for (std::size_t i = 0; i < x.count; ++i) {
            // A neighbour index past the list counts as a vertex without neighbours.
            std::size_t nb = x.neighbours[i] < v.size() ? v[x.neighbours[i]].count : 0;
            if (nb > 0)
                w += 1.0 / static_cast<double>(nb * nb);
        }
        out.push_back(w);
    }
    return out;
}

// Candidates are edge indices, and those past the edge list are skipped. An edge exactly at the
// limit counts, a NaN distance does not, and on a tie the earlier candidate stays.
std::optional<CandidateHit> nearest_candidate_edge(const Layout &l,
                                                   const std::vector<std::size_t> &candidates,
                                                   Vec2 p, double limit) {
    std::optional<CandidateHit> best;
    for (std::size_t c : candidates) {
        if (c >= l.edges.size())
            continue;
        const Edge &e = l.edges[c];
        Projection pr = project(e.geometry, p);
        if (!(pr.distance <= limit))
            continue;
        // The inner max keeps the upper bound at 0 or more, as std::clamp is undefined when its
        // bounds are reversed.
        if (!best || pr.distance < best->distance_mm)
            best =
                CandidateHit{c, std::clamp(pr.along, 0.0, std::max(e.length_mm, 0.0)), pr.distance};
    }
    return best;
}

// u is not normalised, so t0 and t1 count in lengths of u.
std::vector<Vec2> two_point_line(Vec2 base, Vec2 u, double t0, double t1) {
    return {base + t0 * u, base + t1 * u};
}

// Checks row j of a block of n by m cells against the bilinear surface through its corners.
// Corners 0, 10, 20, 30 with n = m = 2 expect 15 at the middle node. A row has n + 1 nodes, and
// one outside the tolerance fails it.
bool grid_row_fits(const std::vector<double> &heights, std::size_t stride, std::size_t c0,
                   std::size_t r0, std::size_t n, std::size_t m,
                   const std::array<double, 4> &corners, double tolerance, std::size_t j) {
    const auto [h00, h10, h01, h11] = corners;
    const double v = m == 0 ? 0.0 : static_cast<double>(j) / static_cast<double>(m);
    for (std::size_t i = 0; i <= n; ++i) {
        std::size_t idx = (r0 + j) * stride + c0 + i;
        // A column past the stride would still give a valid index, but in the next row, so it is
        // tested separately.
        if (c0 + i >= stride || idx >= heights.size())
            return false;
        double z = heights[idx];
        double u = n == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(n);
        double bl = (1 - v) * ((1 - u) * h00 + u * h10) + v * ((1 - u) * h01 + u * h11);
        if (!std::isfinite(z) || !(std::abs(z - bl) <= tolerance))
            return false;
    }
    return true;
}

// Turns cross sections into lengthwise lines: three sections of five points append five lines of
// three points. A single section gives no line. The sections are cleared either way, so the caller
// can start the next run with the same vector.
void section_lines(std::vector<std::array<Vec3, 5>> &sections,
                   std::vector<std::vector<Vec3>> &lines) {
    if (sections.size() >= 2)
        for (std::size_t k = 0; k < 5; ++k) {
            std::vector<Vec3> line;
            line.reserve(sections.size());
            for (const auto &s : sections)
                line.push_back(s[k]);
            lines.push_back(std::move(line));
        }
    sections.clear();
}

} // namespace cv::sampling
