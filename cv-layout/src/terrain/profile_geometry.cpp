/*
 * Provides the curve and line geometry behind terrain profiles, walls and board edges.
 * interpolate_points draws a monotone cubic through height points, and interpolate_periodic wraps
 * it round a closed ring. The geom functions handle hits, nearest points and mitres on polylines.
 * board_edge_height_at joins both parts: it finds the nearest place on a board's outline and reads
 * the height there. board_chord cuts a line to the stretch of it inside a board.
 */
#include "cv/layout/terrain/profile_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/sampling.hpp"

namespace cv {

namespace {

// Stands in for the gap between two points at the same at_mm, so that no slope divides by zero.
constexpr double kMinInterval = 1e-9;

double secant(const std::vector<ProfilePoint> &p, std::size_t a, std::size_t b) {
    return (p[b].height_mm - p[a].height_mm) / std::max(p[b].at_mm - p[a].at_mm, kMinInterval);
}

// The monotone slope at point k: one-sided at the ends, the weighted
// harmonic mean of the secants inside, 0 at a local extreme.
double pchip_slope(const std::vector<ProfilePoint> &p, std::size_t k) {
    // Needs at least two points. With gaps of 10 and secants of 1 and 3, both weights are 30 and
    // the slope is 60 / (30 + 10) = 1.5, below the plain mean of 2. Leaning towards the flatter
    // side keeps the curve from overshooting its points.
    std::size_t n = p.size();
    if (k == 0)
        return secant(p, 0, 1);
    if (k == n - 1)
        return secant(p, n - 2, n - 1);
    double d0 = secant(p, k - 1, k), d1 = secant(p, k, k + 1);
    // Also catches a secant of 0, which the division below could not take.
    if (d0 * d1 <= 0)
        return 0;
    double h0 = std::max(p[k].at_mm - p[k - 1].at_mm, kMinInterval);
    double h1 = std::max(p[k + 1].at_mm - p[k].at_mm, kMinInterval);
    double w0 = h0 + 2 * h1, w1 = 2 * h0 + h1;
    return (w0 + w1) / (w0 / d0 + w1 / d1);
}

double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

} // namespace

namespace terrain {

// Points must be sorted by at_mm. Outside their range, clamp holds the end height; without it
// there is a result only within 1e-6 of an end. An empty list gives none.
std::optional<double> interpolate_points(const std::vector<ProfilePoint> &p, double s, bool clamp) {
    std::size_t n = p.size();
    if (n == 0)
        return std::nullopt;
    auto end = [&](const ProfilePoint &e) -> std::optional<double> {
        if (clamp || std::abs(s - e.at_mm) < 1e-6)
            return e.height_mm;
        return std::nullopt;
    };
    if (n == 1 || s <= p[0].at_mm)
        return end(p[0]);
    if (s >= p[n - 1].at_mm)
        return end(p[n - 1]);
    // Must come before the search: NaN compares false with each point, so upper_bound would return
    // the end and p[g] would lie past the list.
    if (std::isnan(s))
        return std::nullopt;
    auto it = std::upper_bound(p.begin(), p.end(), s,
                               [](double v, const ProfilePoint &e) { return v < e.at_mm; });
    auto g = static_cast<std::size_t>(it - p.begin());
    std::size_t h = g - 1;
    double dx = std::max(p[g].at_mm - p[h].at_mm, kMinInterval);
    double t = (s - p[h].at_mm) / dx;
    double y0 = p[h].height_mm, y1 = p[g].height_mm;
    double m0 = pchip_slope(p, h), m1 = pchip_slope(p, g);
    double t2 = t * t, t3 = t2 * t;
    // The cubic Hermite form: y0 at t = 0, y1 at t = 1, with slopes m0 and m1 there. Two points
    // alone share one secant, so the curve between them is a straight line.
    return y0 * (2 * t3 - 3 * t2 + 1) + m0 * dx * (t3 - 2 * t2 + t) + y1 * (3 * t2 - 2 * t3) +
           m1 * dx * (t3 - t2);
}

std::optional<double> interpolate_periodic(const std::vector<ProfilePoint> &p, double period,
                                           double at) {
    if (p.empty() || !(period > 0))
        return std::nullopt;
    double x = std::fmod(at, period);
    if (x < 0)
        x += period;
    // Copies up to two points from each end to the other side of the seam: one to interpolate
    // towards and one more for the slope there. With period 1000 and points at 100 and 900, a
    // query at 950 falls between 900 and the copy at 1100, and one at -50 wraps to the same place.
    std::size_t n = p.size(), m = std::min<std::size_t>(2, n);
    std::vector<ProfilePoint> ext;
    ext.reserve(n + 2 * m);
    for (std::size_t k = n - m; k < n; ++k)
        ext.push_back({p[k].at_mm - period, p[k].height_mm});
    ext.insert(ext.end(), p.begin(), p.end());
    for (std::size_t k = 0; k < m; ++k)
        ext.push_back({p[k].at_mm + period, p[k].height_mm});
    return interpolate_points(ext, x, true);
}

} // namespace terrain

namespace geom {

// Solves p + d * s = q + e * u. Parallel segments give no hit, even if they overlap, while
// touching ends count. From (0, 0) along (10, 0), a segment from (4, -5) along (0, 10) is hit at s
// = 0.4 and u = 0.5.
std::optional<SegmentHit> segment_hit(Vec2 p, Vec2 d, Vec2 q, Vec2 e) {
    double den = cross(d, e);
    if (!(std::abs(den) >= 1e-12))
        return std::nullopt;
    Vec2 w = q - p;
    double s = cross(w, e) / den, u = cross(w, d) / den;
    if (s >= 0 && s <= 1 && u >= 0 && u <= 1)
        return SegmentHit{s, u};
    return std::nullopt;
}

// c holds the length along the line up to each point. When closed, the segment from the last point
// back to the first is included. On a tie the earlier segment wins.
NearestOnLine nearest_on_polyline(const std::vector<Vec2> &p, const std::vector<double> &c, Vec2 q,
                                  bool closed) {
    std::size_t n = std::min(p.size(), c.size());
    if (n == 0)
        return {0, std::numeric_limits<double>::infinity()};
    if (n == 1)
        return {0, Vec2::distance(q, p[0])};
    NearestOnLine best{0, std::numeric_limits<double>::infinity()};
    std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        Vec2 a = p[i], b = p[(i + 1) % n];
        Vec2 d = b - a;
        double len2 = d.dot(d);
        double t = len2 > 0 ? std::clamp((q - a).dot(d) / len2, 0.0, 1.0) : 0.0;
        double e = Vec2::distance(q, a + d * t);
        if (e < best.distance)
            best = {c[i] + t * std::sqrt(len2), e};
    }
    return best;
}

double mitre_width(const std::vector<Vec2> &p, std::size_t k, double w) {
    if (k == 0 || k + 1 >= p.size())
        return w;
    Vec2 a = p[k] - p[k - 1], b = p[k + 1] - p[k];
    double la = a.length(), lb = b.length();
    if (la < 1e-9 || lb < 1e-9)
        return w;
    double theta = std::acos(std::clamp(a.dot(b) / (la * lb), -1.0, 1.0));
    // Widens by the mitre at a bend: a right angle turns 10 into about 14.1. The floor of 1/3
    // limits sharp turns to three times w.
    return w / std::max(std::cos(theta / 2), 1.0 / 3.0);
}

std::vector<double> segment_crossings(Vec2 s, Vec2 e, const std::vector<std::vector<Vec2>> &lines) {
    Vec2 d = e - s;
    double len = d.length();
    std::vector<double> all{0.0, len};
    for (const auto &line : lines)
        for (std::size_t k = 0; k + 1 < line.size(); ++k)
            if (auto h = segment_hit(s, d, line[k], line[k + 1] - line[k]))
                all.push_back(h->s * len);
    // strong_order ranks NaN as well, which plain < does not, and sorting needs a consistent
    // order.
    std::stable_sort(all.begin(), all.end(),
                     [](double a, double b) { return std::strong_order(a, b) < 0; });
    std::vector<double> out;
    // Drops values less than 1 after the last one kept, which also joins the two hits from a
    // line's shared vertex. Length 100 with hits at 40, 40.3 and 99.5 gives 0, 40 and 99.5.
    for (double v : all)
        if (out.empty() || !(v - out.back() < 1))
            out.push_back(v);
    return out;
}

std::optional<std::size_t> nearest_ring_edge(const std::vector<Vec2> &outline, Vec2 p) {
    return sampling::nearest_polygon_edge(outline, p);
}

} // namespace geom

// The height belongs to the nearest place on the outline, however far inside p lies. Boards with
// no edge heights are passed over, so an overlapping later one can answer. An edge profile takes
// precedence over corner heights.
std::optional<double> board_edge_height_at(const Layout &l, Vec2 p) {
    for (const Board &b : l.boards) {
        const auto &o = b.outline;
        if (o.size() < 3 || (b.edge_z_mm.empty() && b.edge_profile.empty()))
            continue;
        if (!outline_contains(o, p))
            continue;
        if (!b.edge_profile.empty()) {
            geom::Ring ring = geom::closed_ring_lengths(o);
            double s = geom::nearest_on_polyline(ring.points, ring.lengths, p, false).along;
            return terrain::interpolate_periodic(b.edge_profile, ring.perimeter, s);
        }
        std::size_t n = o.size(), best = 0;
        double best_d = std::numeric_limits<double>::infinity(), best_t = 0;
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 a = o[i], d = o[(i + 1) % n] - a;
            double len2 = d.dot(d);
            double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
            double e = Vec2::distance(p, a + d * t);
            if (e < best_d)
                best = i, best_d = e, best_t = t;
        }
        // A corner without a height of its own takes the board's z_mm. Between corners at 0 and
        // 20, a quarter of the way along gives 5.
        auto corner = [&](std::size_t k) {
            return k < b.edge_z_mm.size() && b.edge_z_mm[k] ? *b.edge_z_mm[k] : b.z_mm;
        };
        double za = corner(best), zb = corner((best + 1) % n);
        return za + best_t * (zb - za);
    }
    return std::nullopt;
}

std::optional<std::array<Vec2, 2>> board_chord(const Layout &l, Vec2 a, Vec2 b, Vec2 shift) {
    double len = Vec2::distance(a, b);
    if (!(len >= 1e-6))
        return std::nullopt;
    Vec2 u = (b - a) * (1.0 / len);
    Vec2 nrm{-u.y, u.x};
    // Just the part of shift across the line counts; moving along it would not change the chord.
    double off = shift.dot(nrm);
    Vec2 a2 = a + nrm * off;
    Vec2 mid = (a + b) * 0.5 + nrm * off;
    double half = len / 2;
    for (const Board &board : l.boards) {
        const auto &o = board.outline;
        if (!outline_contains(o, mid))
            continue;
        std::vector<double> ts;
        for (std::size_t i = 0; i < o.size(); ++i) {
            Vec2 p = o[i], q = o[(i + 1) % o.size()];
            double sp = cross(u, p - a2), sq = cross(u, q - a2);
            // Counting 0 as the negative side means a line through a vertex crosses once, not
            // twice. It also keeps sp - sq from being 0.
            if ((sp > 0) == (sq > 0))
                continue;
            double f = sp / (sp - sq);
            ts.push_back((p + (q - p) * f - a2).dot(u));
        }
        std::sort(ts.begin(), ts.end());
        // Sorted crossings alternate between entering and leaving, so they are taken in pairs. For
        // a at x = 100 and b at x = 300 on a board from 0 to 1000, ts is -100 and 900; half = 100
        // lies between, and the chord spans the board.
        for (std::size_t k = 0; k + 1 < ts.size(); k += 2)
            if (ts[k] <= half && half <= ts[k + 1] && ts[k + 1] - ts[k] > 1)
                return std::array<Vec2, 2>{a2 + u * ts[k], a2 + u * ts[k + 1]};
    }
    return std::nullopt;
}

} // namespace cv
