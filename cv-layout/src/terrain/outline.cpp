/*
 * Turns outlines with curve handles into polylines, derives smooth handles, measures distances
 * along lines and cuts polygons into triangles. Handles are offsets from their point, and a list
 * shorter than the points leaves the rest with default handles. Distance lookups take the running
 * lengths computed here along with the same points. Closed outlines do not repeat their first
 * point, except in the ring built for measuring, which needs the closing side.
 */
#include "cv/layout/terrain/outline.hpp"

#include <algorithm>
#include <cmath>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/sampling.hpp"

namespace cv::terrain {

namespace {

bool zero(Vec2 v) {
    return v.length() < kZeroHandleMm;
}

Handles handle_of(const std::vector<Handles> &h, std::size_t i) {
    return i < h.size() ? h[i] : Handles{};
}

double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

} // namespace

bool has_curves(const std::vector<Handles> &handles) {
    return std::any_of(handles.begin(), handles.end(),
                       [](const Handles &h) { return !zero(h.back) || !zero(h.ahead); });
}

bool has_curves(const Terrain &t) {
    auto any = [](const auto &list) {
        return std::any_of(list.begin(), list.end(),
                           [](const auto &r) { return has_curves(r.handles); });
    };
    return any(t.contours) || any(t.walls) || any(t.waters) || any(t.forests) || any(t.roads) ||
           any(t.squares) || any(t.covers) || any(t.profiles);
}

// Replaces each curved edge, a cubic Bezier through its two handles, by short straight steps.
// Straight edges add just their end point, and an outline without curves comes back unchanged.
std::vector<Vec2> outline_polyline(const std::vector<Vec2> &p, const std::vector<Handles> &h,
                                   bool closed) {
    std::size_t n = p.size();
    bool curved = false;
    for (std::size_t i = 0; i < n && i < h.size() && !curved; ++i)
        curved = !zero(h[i].back) || !zero(h[i].ahead);
    if (n < 2 || !curved)
        return p;
    std::vector<Vec2> out{p[0]};
    std::size_t edges = closed ? n : n - 1;
    for (std::size_t k = 0; k < edges; ++k) {
        Vec2 a = p[k], b = p[(k + 1) % n];
        Vec2 ha = handle_of(h, k).ahead, hb = handle_of(h, (k + 1) % n).back;
        if (zero(ha) && zero(hb)) {
            out.push_back(b);
            continue;
        }
        Vec2 c1 = a + ha, c2 = b + hb;
        // The path over the control points is never shorter than the curve, so steps average at
        // most 4 mm until the cap of 64. A path of 50 mm gives ceil(12.5) = 13 steps.
        double poly = Vec2::distance(a, c1) + Vec2::distance(c1, c2) + Vec2::distance(c2, b);
        double steps = std::clamp(std::ceil(poly / 4.0), 4.0, 64.0); // NaN: clamp keeps it
        std::size_t s = std::isnan(steps) ? 4 : static_cast<std::size_t>(steps);
        for (std::size_t i = 1; i <= s; ++i) {
            // The end point is copied rather than computed, so edges join without rounding error.
            if (i == s) {
                out.push_back(b);
                break;
            }
            double t = static_cast<double>(i) / static_cast<double>(s), u = 1 - t;
            out.push_back(a * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) +
                          b * (t * t * t));
        }
    }
    // The closing edge ended on p[0], which is already the first point.
    if (closed)
        out.pop_back();
    return out;
}

// Lays both handles parallel to the line between the two neighbours, each a third as long as the
// distance to its neighbour. For (0,0), (30,40), (60,0) the middle point gets about (-16.7,0) and
// (16.7,0). The ends of an open line get none.
Handles auto_handles(const std::vector<Vec2> &p, std::size_t i, bool closed) {
    std::size_t n = p.size();
    if (n < 3 || i >= n || (!closed && (i == 0 || i + 1 == n)))
        return {};
    Vec2 q = p[(i + n - 1) % n], r = p[(i + 1) % n];
    Vec2 d = r - q;
    double len = d.length();
    // Neighbours in the same place give no direction; the negation catches NaN too.
    if (!(len >= 1e-9))
        return {};
    Vec2 u = d * (1.0 / len);
    return {u * (-Vec2::distance(p[i], q) / 3.0), u * (Vec2::distance(p[i], r) / 3.0)};
}

std::vector<Handles> auto_handles_all(const Layout &l, const std::vector<Vec2> &points,
                                      bool closed) {
    return sampling::outline_handles(l, points, closed, auto_handles);
}

// Counts as spreadsheet columns do: 0 is A, 25 is Z, 26 is AA, 701 is ZZ. Letters come out last
// first and are reversed at the end.
std::string column_letters(std::size_t n) {
    std::string s;
    for (;;) {
        s.push_back(static_cast<char>('A' + n % 26));
        if (n < 26)
            break;
        // The minus 1 is there because A stands for 0 in the last place but for 1 in those before
        // it.
        n = n / 26 - 1;
    }
    std::reverse(s.begin(), s.end());
    return s;
}

} // namespace cv::terrain

namespace cv::geom {

std::vector<double> cumulative_lengths(const std::vector<Vec2> &points) {
    std::vector<double> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        out.push_back(i == 0 ? 0.0 : out.back() + Vec2::distance(points[i - 1], points[i]));
    return out;
}

// Gives the point `s` along the line and the unit direction there. Distances before the start or
// past the end are held to the ends.
std::pair<Vec2, Vec2> point_at_distance(const std::vector<Vec2> &p, const std::vector<double> &len,
                                        double s) {
    std::size_t n = std::min(p.size(), len.size());
    if (n == 0)
        return {{0, 0}, {1, 0}};
    if (n == 1)
        return {p[0], {1, 0}};
    auto k =
        static_cast<std::size_t>(std::upper_bound(len.begin(), len.begin() + n, s) - len.begin());
    // Segment i runs from point i - 1 to i. With lengths 0, 10, 30 and s = 15, i is 2 and t is 5 /
    // 20 = 0.25. At a repeated point the search passes over the segment of no length.
    std::size_t i = std::clamp<std::size_t>(k, 1, n - 1);
    double t = std::clamp((s - len[i - 1]) / std::max(len[i] - len[i - 1], 1e-9), 0.0, 1.0);
    if (std::isnan(t))
        t = 0;
    Vec2 d = p[i] - p[i - 1];
    double dl = d.length();
    return {p[i - 1] + d * t, dl < 1e-9 ? Vec2{1, 0} : d * (1.0 / dl)};
}

Ring closed_ring_lengths(const std::vector<Vec2> &points) {
    Ring r;
    r.points = points;
    // Repeating the first point brings in the closing side: a square of side 10 gets lengths 0,
    // 10, 20, 30, 40.
    if (!points.empty())
        r.points.push_back(points.front());
    r.lengths = cumulative_lengths(r.points);
    r.perimeter = r.lengths.empty() ? 0.0 : r.lengths.back();
    return r;
}

// Cuts off one corner at a time, an ear whose triangle holds no other remaining point. The triples
// index `p`; a simple polygon of n points gives n - 2 of them.
std::vector<std::array<std::size_t, 3>> triangulate_polygon(const std::vector<Vec2> &p) {
    std::vector<std::array<std::size_t, 3>> out;
    std::size_t n = p.size();
    if (n < 3)
        return out;
    double area2 = 0;
    for (std::size_t i = 0; i < n; ++i)
        area2 += terrain::cross(p[i], p[(i + 1) % n]);
    std::vector<std::size_t> work(n);
    // Walks a clockwise outline backwards, so that a positive turn means a convex corner in either
    // case.
    for (std::size_t i = 0; i < n; ++i)
        work[i] = area2 < 0 ? n - 1 - i : i;
    auto turn = [&](std::size_t a, std::size_t b, std::size_t c) {
        return terrain::cross(p[b] - p[a], p[c] - p[a]);
    };
    while (work.size() > 3) {
        std::size_t m = work.size();
        bool found = false;
        for (std::size_t k = 0; k < m; ++k) {
            std::size_t a = work[(k + m - 1) % m], b = work[k], c = work[(k + 1) % m];
            // Passes over hollow corners, straight ones and those with NaN.
            if (!(turn(a, b, c) > 0))
                continue;
            // A box test first: most points lie well away from the ear.
            double x0 = std::min({p[a].x, p[b].x, p[c].x}), x1 = std::max({p[a].x, p[b].x, p[c].x});
            double y0 = std::min({p[a].y, p[b].y, p[c].y}), y1 = std::max({p[a].y, p[b].y, p[c].y});
            bool ear = true;
            for (std::size_t q = 0; q < m && ear; ++q) {
                std::size_t v = work[q];
                if (v == a || v == b || v == c)
                    continue;
                Vec2 pt = p[v];
                if (pt.x < x0 || pt.x > x1 || pt.y < y0 || pt.y > y1)
                    continue;
                // A point on the triangle's edge blocks it as well as one inside.
                ear = !(terrain::cross(p[b] - p[a], pt - p[a]) >= 0 &&
                        terrain::cross(p[c] - p[b], pt - p[b]) >= 0 &&
                        terrain::cross(p[a] - p[c], pt - p[c]) >= 0);
            }
            if (!ear)
                continue;
            out.push_back({a, b, c});
            work.erase(work.begin() + static_cast<std::ptrdiff_t>(k));
            found = true;
            break;
        }
        // With no ear left, as can happen when an outline crosses itself, the triangles found so
        // far are returned and cover only part of it.
        if (!found)
            return out;
    }
    out.push_back({work[0], work[1], work[2]});
    return out;
}

} // namespace cv::geom
