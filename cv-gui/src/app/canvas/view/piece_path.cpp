#include "app/canvas/view/piece_path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/layout/geom.hpp"

namespace cv::gui {

namespace {
Vec2 turned(Vec2 d, double deg) {
    double a = deg_to_rad(deg), c = std::cos(a), s = std::sin(a);
    return {c * d.x - s * d.y, s * d.x + c * d.y};
}
} // namespace

Vec2 MovePreview::apply(Vec2 p) const {
    Vec2 moved = p + offset;
    return turn_deg == 0 ? moved : pivot + turned(moved - pivot, turn_deg);
}

Vec2 PartPlacement::point(Vec2 p) const {
    Vec2 d{p.x - origin.x, (mirror ? -1.0 : 1.0) * (p.y - origin.y)};
    return position + origin + turned(d, angle_deg);
}

Vec2 PartPlacement::direction(Vec2 d) const {
    return turned({d.x, (mirror ? -1.0 : 1.0) * d.y}, angle_deg);
}

PiecePath PiecePath::from_edge(const Edge &edge) {
    PiecePath p;
    p.points = sample_points(edge.geometry, kPathStepMm);
    p.lengths.reserve(p.points.size());
    double run = 0;
    for (std::size_t i = 0; i < p.points.size(); ++i) {
        if (i > 0)
            run += Vec2::distance(p.points[i - 1], p.points[i]);
        p.lengths.push_back(run);
    }
    // Lengths along a path are the piece's nominal ones, not chords.
    if (run > 0) {
        double k = edge.length_mm / run;
        for (double &l : p.lengths)
            l *= k;
    }
    p.total = edge.length_mm;
    return p;
}

Vec2 PiecePath::point_at(double s) const {
    if (points.empty())
        return {};
    // A NaN or negative total clamps like 0; NaN s like 0 too.
    s = std::isnan(s) ? 0.0 : std::min(s, total);
    s = std::max(s, 0.0);
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (s <= lengths[i]) {
            double span = lengths[i] - lengths[i - 1];
            double t = span > 0 ? (s - lengths[i - 1]) / span : 0.0;
            return points[i - 1] + t * (points[i] - points[i - 1]);
        }
    }
    return points.back();
}

namespace {
// The smaller (larger) of two lengths, the other where one is NaN.
double lower(double a, double b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return std::min(a, b);
}
double upper(double a, double b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return std::max(a, b);
}
} // namespace

std::vector<Vec2> PiecePath::slice(double a, double b) const {
    std::vector<Vec2> out;
    if (points.empty())
        return out;
    double lo = upper(lower(a, b), 0.0);
    double hi = lower(upper(a, b), total);
    out.push_back(point_at(lo));
    for (std::size_t i = 0; i < points.size(); ++i)
        if (lengths[i] > lo && lengths[i] < hi)
            out.push_back(points[i]);
    out.push_back(point_at(hi));
    return out;
}

PiecePath::Distance PiecePath::distance_to(Vec2 p) const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Compared squared, one root at the end: the canvas asks this of every
    // path under the pointer in every frame.
    double best2 = inf, along = 0;
    for (std::size_t k = 1; k < points.size(); ++k) {
        Vec2 d = points[k] - points[k - 1];
        double len2 = d.dot(d);
        double t = 0;
        if (len2 > 0)
            t = std::clamp((p - points[k - 1]).dot(d) / len2, 0.0, 1.0);
        const Vec2 off = p - (points[k - 1] + t * d);
        const double dist2 = off.dot(off);
        if (dist2 < best2) {
            best2 = dist2;
            along = lengths[k - 1] + t * (lengths[k] - lengths[k - 1]);
        }
    }
    return {std::sqrt(best2), along};
}

namespace view {
namespace {

bool takes_part(std::span<const std::uint8_t> pickable, std::size_t i) {
    return i >= pickable.size() || pickable[i] == 1;
}

// Whether every point of path i lies farther than `radius` from `p` by its
// box alone. A hit comes only from a segment between points with no NaN,
// which the box holds; the margin covers the rounding of the distance.
bool out_of_reach(PathBounds bounds, std::size_t i, Vec2 p, double radius) {
    if (i >= bounds.size())
        return false;
    const auto &[lo, hi] = bounds[i];
    const double r = radius + 1e-6;
    return p.x < lo.x - r || p.x > hi.x + r || p.y < lo.y - r || p.y > hi.y + r;
}

// A hit on path i when it qualifies; NaN distances never do.
std::optional<PieceHit> hit_on(std::span<const PiecePath> paths,
                               std::span<const std::uint8_t> pickable, PathBounds bounds,
                               std::size_t i, Vec2 p, double radius) {
    if (!takes_part(pickable, i) || out_of_reach(bounds, i, p, radius))
        return std::nullopt;
    auto d = paths[i].distance_to(p);
    if (!(d.distance <= radius))
        return std::nullopt;
    return PieceHit{i, d.along, d.distance};
}

} // namespace

std::optional<PieceHit> first_piece_within(std::span<const PiecePath> paths,
                                           std::span<const std::uint8_t> pickable, Vec2 p,
                                           double radius, PathBounds bounds) {
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (auto h = hit_on(paths, pickable, bounds, i, p, radius))
            return h;
    return std::nullopt;
}

std::optional<PieceHit> nearest_piece(std::span<const PiecePath> paths,
                                      std::span<const std::uint8_t> pickable, Vec2 p,
                                      double radius, PathBounds bounds) {
    auto best = first_piece_within(paths, pickable, p, radius, bounds);
    if (!best)
        return best;
    for (std::size_t i = best->index + 1; i < paths.size(); ++i) {
        auto h = hit_on(paths, pickable, bounds, i, p, radius);
        if (h && h->distance < best->distance)
            best = h;
    }
    return best;
}

} // namespace view
} // namespace cv::gui
