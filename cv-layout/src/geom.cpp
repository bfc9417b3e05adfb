/*
 * Measures straight, arc and polyline geometry: its length, the pose a given distance along it,
 * and the nearest place on it to a point. Each query visits the variant and branches on the shape.
 * Projection builds on the others: the shape is sampled into points, with arc samples placed
 * through the pose query, and the nearest place on the resulting chords is scaled back to the
 * shape's true length. Nothing is kept between calls.
 */
#include "cv/layout/geom.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/layout/sampled_projection.hpp"

namespace cv {

namespace {

// σ·radius·dir(h + 90) subtracted from the centre: left turns run with the
// centre on their left.
Vec2 arc_point(const Arc &a, double heading) {
    double sigma = a.sweep_deg >= 0 ? 1.0 : -1.0;
    return a.centre - sigma * a.radius * dir(heading + 90.0);
}

double polyline_length(const Polyline &p) {
    double len = 0;
    for (std::size_t i = 1; i < p.points.size(); ++i)
        len += Vec2::distance(p.points[i - 1], p.points[i]);
    return len;
}

} // namespace

double length(const Geometry &g) {
    return std::visit(
        [](const auto &v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Straight>)
                return Vec2::distance(v.from, v.to);
            else if constexpr (std::is_same_v<T, Arc>)
                return std::abs(deg_to_rad(v.sweep_deg)) * v.radius;
            else
                return polyline_length(v);
        },
        g);
}

// Distances outside the shape are held to its ends, so a negative `s` gives the start pose. On
// arcs the heading turns evenly with distance: start 0 and sweep 90 give 45 at half the length.
Pose pose_at(const Geometry &g, double s) {
    return std::visit(
        [s](const auto &v) -> Pose {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Straight>) {
                Vec2 d = v.to - v.from;
                double len = std::max(d.length(), kMinDivisor);
                double t = std::clamp(s / len, 0.0, 1.0);
                return {v.from + t * d, heading_of(d)};
            } else if constexpr (std::is_same_v<T, Arc>) {
                double len = std::max(length(Geometry{v}), kMinDivisor);
                double t = std::clamp(s / len, 0.0, 1.0);
                double h = v.start_deg + t * v.sweep_deg;
                return {arc_point(v, h), h};
            } else {
                const auto &pts = v.points;
                if (pts.empty())
                    return {};
                if (pts.size() == 1)
                    return {pts[0], 0};
                double r = std::max(s, 0.0);
                std::size_t i = 0;
                // Stops at the last segment, so `pts[i + 1]` below exists. With segments of 10 and
                // 5, `s` = 12 leaves `r` = 2 on the second, while `s` = 10 stays at the end of the
                // first and takes its heading.
                while (i + 2 < pts.size()) {
                    double seg = Vec2::distance(pts[i], pts[i + 1]);
                    if (!(seg < r))
                        break;
                    r -= seg;
                    ++i;
                }
                Vec2 p = pts[i], q = pts[i + 1];
                double seg = Vec2::distance(p, q);
                double t = seg > 0 ? std::min(r / seg, 1.0) : 0.0;
                return {p + t * (q - p), heading_of(q - p)};
            }
        },
        g);
}

std::vector<Vec2> sample_points(const Geometry &g, double step) {
    return std::visit(
        [step, &g](const auto &v) -> std::vector<Vec2> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Straight>) {
                return {v.from, v.to};
            } else if constexpr (std::is_same_v<T, Arc>) {
                double len = length(g);
                std::size_t n = 2;
                if (std::isfinite(len)) {
                    double want = std::ceil(len / step);
                    // NaN (step 0 with length 0, or a NaN step) keeps the floor of 2.
                    if (want > 2)
                        n = want >= 100000 ? 100000 : static_cast<std::size_t>(want);
                }
                std::vector<Vec2> out;
                out.reserve(n + 1);
                for (std::size_t i = 0; i <= n; ++i)
                    out.push_back(
                        pose_at(g, static_cast<double>(i) * len / static_cast<double>(n)).pos);
                return out;
            } else {
                return v.points;
            }
        },
        g);
}

Projection project(const Geometry &g, Vec2 p) {
    return project_samples(sample_points(g, 2.0), length(g), p);
}

Projection project_samples(const std::vector<Vec2> &pts, double true_length, Vec2 p) {
    if (pts.size() < 2)
        return {std::numeric_limits<double>::infinity(), 0};
    double best = std::numeric_limits<double>::infinity();
    double best_along = 0;
    bool found = false;
    double run = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        Vec2 a = pts[i - 1], b = pts[i];
        Vec2 ab = b - a;
        double len2 = ab.dot(ab);
        double t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
        double d = Vec2::distance(a + t * ab, p);
        double seg = std::sqrt(len2);
        // `found` takes the first segment even when its distance is not below infinity; after that
        // the strict comparison lets the earlier segment win a tie.
        if (!found || d < best) {
            found = true;
            best = d;
            best_along = run + t * seg;
        }
        run += seg;
    }
    // Chords cut inside an arc, so `run` falls short of its length: with `run` 98 and true length
    // 100, 49 along the chords becomes 50. The distance to `p` stays as measured to the chord.
    double scale = true_length / std::max(run, kMinDivisor);
    return {best, best_along * scale};
}

} // namespace cv
