/*
 * Lays a grid of ribs and stringers over a polygon, clipped to its outline, and picks profile
 * points that keep away from crossing lines. The grid is aligned to the polygon's longest edge:
 * ribs run square to it and stringers along it, both built by the same routine with the two axes
 * swapped.
 */
#include "cv/layout/terrain/frame_grid.hpp"

#include <algorithm>
#include <cmath>

#include "cv/layout/terrain/profile_geometry.hpp"

namespace cv::geom {

namespace {

// Most lines of one family: a damaged spacing cannot fill memory.
constexpr double kMostLines = 100000;

// Needs at least one point in `o`, and `a` and `b` as unit vectors at right angles: lines are
// spaced along `a` and run along `b`.
void family(const std::vector<Vec2> &o, Vec2 a, Vec2 b, double spacing, GridFamily fam,
            std::vector<GridLine> &out) {
    if (!(spacing > 0))
        return;
    double lo = a.dot(o[0]), hi = lo;
    for (Vec2 p : o) {
        lo = std::min(lo, a.dot(p));
        hi = std::max(hi, a.dot(p));
    }
    double extent = hi - lo;
    double count = std::floor(extent / spacing);
    if (!(count >= 1))
        return;
    count = std::min(count, kMostLines);
    // Centres the lines in the extent. For an extent of 100 and a spacing of 30 there are 3 lines,
    // at 20, 50 and 80, with the same margin on both sides.
    double first = lo + (extent - (count - 1) * spacing) / 2;
    std::size_t n = o.size();
    for (std::size_t s = 0; s < static_cast<std::size_t>(count); ++s) {
        double offset = first + static_cast<double>(s) * spacing;
        Vec2 origin = a * offset;
        std::vector<double> along;
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 p = o[i], q = o[(i + 1) % n];
            // Signed distances from the line (normal a); on it counts as negative.
            double dp = a.dot(p) - offset, dq = a.dot(q) - offset;
            // A corner exactly on the line falls on one side only, so a closed outline is crossed
            // an even number of times and the sorted crossings pair up as entry and exit.
            // Differing signs also keep the division below from dividing by zero.
            if ((dp > 0) == (dq > 0))
                continue;
            double t = dp / (dp - dq);
            along.push_back(b.dot(p + (q - p) * t - origin));
        }
        std::sort(along.begin(), along.end());
        for (std::size_t k = 0; k + 1 < along.size(); k += 2)
            if (along[k + 1] - along[k] > 1)
                out.push_back({fam, s, origin + b * along[k], origin + b * along[k + 1]});
    }
}

} // namespace

std::vector<GridLine> polygon_grid_lines(const std::vector<Vec2> &o, double rib_mm,
                                         double stringer_mm) {
    std::vector<GridLine> out;
    std::size_t n = o.size();
    if (n < 3)
        return out;
    std::size_t best = 0;
    double best_len = Vec2::distance(o[0], o[1 % n]);
    for (std::size_t i = 1; i < n; ++i) {
        double len = Vec2::distance(o[i], o[(i + 1) % n]);
        // The small margin lets the first of nearly equal edges win, so rounding does not turn the
        // grid.
        if (len > best_len + 1e-6) {
            best = i;
            best_len = len;
        }
    }
    Vec2 u = o[(best + 1) % n] - o[best];
    // The direction is made to point right, or up if vertical, so the winding of the outline does
    // not matter: an edge running to (-100, 0) gives u = (1, 0).
    if (u.x < -1e-9 || (std::abs(u.x) <= 1e-9 && u.y < 0))
        u = u * -1.0;
    u = u * (1.0 / std::max(u.length(), 1e-9));
    Vec2 w{-u.y, u.x};
    family(o, u, w, rib_mm, GridFamily::rib, out);
    family(o, w, u, stringer_mm, GridFamily::stringer, out);
    return out;
}

std::vector<double> distances_clear_of_crossings(Vec2 a, Vec2 b,
                                                 const std::vector<std::vector<Vec2>> &lines,
                                                 const std::vector<ProfilePoint> &points) {
    std::vector<double> cuts = segment_crossings(a, b, lines);
    std::vector<double> out;
    for (const ProfilePoint &p : points)
        if (std::all_of(cuts.begin(), cuts.end(), [&](double c) { return std::abs(p.at_mm - c) >= 1; }))
            out.push_back(p.at_mm);
    return out;
}

} // namespace cv::geom
