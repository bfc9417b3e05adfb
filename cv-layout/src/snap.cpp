/*
 * Collects the points and lines of a layout that a position can catch on, and finds the catch for
 * a given position. `build` turns boards, roadbed, terrain shapes and roads into flat lists of
 * points and polylines, each tagged with its kind. `snap` then works in stages and stops at the
 * first that succeeds: a point, a crossing of two lines, the nearest spot on a line. The set holds
 * its own copy of the geometry, so it has to be built again after the layout changes.
 */
#include "cv/layout/snap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/track_samples.hpp"

namespace cv {

namespace {

// `snap_kind_name` uses the number of the `SnapKind` as the index, so the order here must follow
// the enum.
constexpr std::array<std::string_view, 11> kKindNames{"board",   "roadbed", "road",  "wall",
                                                      "water",   "square",  "cover", "forest",
                                                      "profile", "contour", "point"};

double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

bool excluded(const std::optional<SnapSource> &src, const std::optional<SnapSource> &exclude) {
    return exclude && src && *src == *exclude;
}

// The track's plan line every `spacing` mm, cut where it runs in a tunnel:
// per edge, each stretch of at least two samples in the open or on a bridge.
// A sample without a finite position also cuts the line.
std::vector<std::vector<Vec2>> roadbed_runs(const Layout &l, double spacing) {
    std::vector<std::vector<Vec2>> runs;
    std::vector<Vec2> run;
    auto close_run = [&] {
        if (run.size() >= 2)
            runs.push_back(std::move(run));
        // Also needed after the move above, which leaves the content of `run` unspecified.
        run.clear();
    };
    for (const auto &edge : track_samples(l, spacing)) {
        for (const TrackSample &s : edge) {
            if (s.kind == TrackSampleKind::tunnel || !std::isfinite(s.x) || !std::isfinite(s.y)) {
                close_run();
                continue;
            }
            run.push_back({s.x, s.y});
        }
        // Each edge ends its own run; otherwise the last sample of one edge would be linked to the
        // first of the next.
        close_run();
    }
    return runs;
}

struct LineHit {
    Vec2 nearest;
    double distance;
    Vec2 a, d; // the segment: start and direction
    SnapKind kind;
};

} // namespace

std::string_view snap_kind_name(SnapKind k) {
    return kKindNames[static_cast<std::size_t>(k)];
}

namespace snap {

// Shifts each point at right angles to the line from its previous to its next neighbour; the first
// and last points have one neighbour and use themselves as the other. For a positive `d`, a line
// along +x moves towards -y, and a negative `d` gives the other side.
std::vector<Vec2> offset_line(const std::vector<Vec2> &pts, double d) {
    const std::size_t n = pts.size();
    std::vector<Vec2> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 dv = pts[std::min(i + 1, n - 1)] - pts[i == 0 ? 0 : i - 1];
        double len = dv.length();
        // A point whose neighbours coincide has no direction and stays where it is. The negated
        // test treats a NaN length the same way.
        if (!(len >= 1e-9))
            out.push_back(pts[i]);
        else
            out.push_back(pts[i] + d * Vec2{dv.y / len, -dv.x / len});
    }
    return out;
}

} // namespace snap

// Keeps `lines` and `bounds_` in step. If a line is put into `lines` by another way, the counts
// differ and `snap` stops using the bounds.
void SnapSet::add_line(SnapLine line) {
    Bounds b{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
             {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}};
    for (Vec2 p : line.points) {
        b.lo = {std::fmin(b.lo.x, p.x), std::fmin(b.lo.y, p.y)};
        b.hi = {std::fmax(b.hi.x, p.x), std::fmax(b.hi.y, p.y)};
    }
    lines.push_back(std::move(line));
    bounds_.push_back(b);
}

void SnapSet::add_outline(const std::vector<Vec2> &pts, const std::vector<Handles> &handles,
                          bool closed, SnapKind kind, std::size_t index) {
    if (pts.size() < 2)
        return;
    SnapSource src{kind, index};
    for (Vec2 p : pts)
        points.push_back({p, kind, src});
    std::vector<Vec2> line = terrain::outline_polyline(pts, handles, closed);
    // The first point is repeated because `snap` looks only at pairs of consecutive points and
    // would miss the closing side.
    if (closed && !line.empty())
        line.push_back(line.front());
    add_line({std::move(line), kind, src});
}

SnapSet SnapSet::build(const Layout &l) {
    SnapSet s;
    for (std::size_t i = 0; i < l.boards.size(); ++i) {
        const auto &outline = l.boards[i].outline;
        if (outline.size() < 3)
            continue;
        SnapSource src{SnapKind::board, i};
        for (Vec2 p : outline)
            s.points.push_back({p, SnapKind::board, src});
        std::vector<Vec2> line = outline;
        line.push_back(outline.front());
        s.add_line({std::move(line), SnapKind::board, src});
    }
    // Half the width of the roadbed: 25 mm at scale 87, about 13.6 mm at 160. A value set in the
    // terrain replaces it unscaled.
    double w = 25 * 87 / std::max(l.settings.effective_scale(), 1.0);
    if (l.terrain && l.terrain->roadbed_half_mm)
        w = *l.terrain->roadbed_half_mm;
    // Roadbed lines have no source, so `exclude` never hides them, and they add no snap points.
    for (auto &run : roadbed_runs(l, 10)) {
        s.add_line({snap::offset_line(run, w), SnapKind::roadbed, std::nullopt});
        s.add_line({snap::offset_line(run, -w), SnapKind::roadbed, std::nullopt});
    }
    if (!l.terrain)
        return s;
    const Terrain &t = *l.terrain;
    auto open_line = [&](const std::vector<Vec2> &pts, const std::vector<Handles> &handles,
                         SnapKind kind, std::size_t i) {
        if (pts.size() < 2)
            return;
        SnapSource src{kind, i};
        for (Vec2 p : pts)
            s.points.push_back({p, kind, src});
        s.add_line({terrain::outline_polyline(pts, handles, false), kind, src});
    };
    for (std::size_t i = 0; i < t.walls.size(); ++i)
        open_line(t.walls[i].points, t.walls[i].handles, SnapKind::wall, i);
    for (std::size_t i = 0; i < t.waters.size(); ++i)
        s.add_outline(t.waters[i].outline, t.waters[i].handles, true, SnapKind::water, i);
    for (std::size_t i = 0; i < t.squares.size(); ++i)
        s.add_outline(t.squares[i].outline, t.squares[i].handles, true, SnapKind::square, i);
    for (std::size_t i = 0; i < t.covers.size(); ++i)
        s.add_outline(t.covers[i].outline, t.covers[i].handles, true, SnapKind::cover, i);
    for (std::size_t i = 0; i < t.forests.size(); ++i)
        s.add_outline(t.forests[i].outline, t.forests[i].handles, true, SnapKind::forest, i);
    for (std::size_t i = 0; i < t.profiles.size(); ++i)
        open_line(t.profiles[i].points, t.profiles[i].handles, SnapKind::profile, i);
    for (std::size_t i = 0; i < t.contours.size(); ++i) {
        std::vector<Vec2> pts = t.contours[i].points;
        // A contour counts as closed when its last point repeats its first. The repeat is dropped
        // because `add_outline` closes the ring itself and would otherwise list that corner twice.
        bool closed = pts.size() > 2 && pts.back() == pts.front();
        if (closed)
            pts.pop_back();
        s.add_outline(pts, t.contours[i].handles, closed, SnapKind::contour, i);
    }
    for (std::size_t i = 0; i < t.roads.size(); ++i) {
        const Road &r = t.roads[i];
        if (r.points.size() < 2)
            continue;
        SnapSource src{SnapKind::road, i};
        for (Vec2 p : r.points)
            s.points.push_back({p, SnapKind::road, src});
        std::vector<Vec2> centre = terrain::outline_polyline(r.points, r.handles, r.closed);
        if (r.closed && !centre.empty())
            centre.push_back(centre.front());
        // The points of a road lie on its centre line, but the lines to catch on are its two
        // sides, half a width away.
        s.add_line({snap::offset_line(centre, r.width_mm / 2), SnapKind::road, src});
        s.add_line({snap::offset_line(centre, -r.width_mm / 2), SnapKind::road, src});
    }
    for (std::size_t i = 0; i < t.points.size(); ++i)
        s.points.push_back(
            {{t.points[i].x, t.points[i].y}, SnapKind::point, SnapSource{SnapKind::point, i}});
    return s;
}

std::optional<Snap> SnapSet::snap(Vec2 p, double radius, std::optional<SnapSource> exclude) const {
    const SnapPoint *best = nullptr;
    double best_d = 0;
    // The strict comparison keeps the first of several equally near points, in the order in which
    // they were added.
    for (const SnapPoint &sp : points) {
        if (excluded(sp.source, exclude))
            continue;
        double d = Vec2::distance(sp.pos, p);
        if (d <= radius && (!best || d < best_d))
            best = &sp, best_d = d;
    }
    if (best)
        return Snap{best->pos, best->kind, SnapHow::point};

    std::vector<LineHit> hits;
    const bool have_bounds = bounds_.size() == lines.size();
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const SnapLine &line = lines[li];
        if (line.points.size() < 2 || excluded(line.source, exclude))
            continue;
        if (have_bounds) {
            const Bounds &b = bounds_[li];
            if (p.x < b.lo.x - radius || p.x > b.hi.x + radius || p.y < b.lo.y - radius ||
                p.y > b.hi.y + radius)
                continue;
        }
        std::optional<LineHit> lh;
        for (std::size_t i = 1; i < line.points.size(); ++i) {
            Vec2 a = line.points[i - 1], d = line.points[i] - a;
            double len2 = d.dot(d);
            // `t` is the foot of the perpendicular as a share of the segment, held within its
            // ends. For a segment from (0, 0) to (10, 0) and p at (13, 4), 1.3 becomes 1, so q is
            // (10, 0) and the distance 5. A segment of length zero uses its start.
            double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
            Vec2 q = a + t * d;
            double dist = Vec2::distance(q, p);
            // Only the nearest segment of each line is kept, so the search for crossings below
            // tries one segment per line.
            if (!lh || dist < lh->distance)
                lh = LineHit{q, dist, a, d, line.kind};
        }
        if (lh && lh->distance <= radius)
            hits.push_back(*lh);
    }
    // With the hits sorted, the pairs below start from the nearest lines, and the first crossing
    // within the radius is taken. The stable sort keeps lines at equal distance in the order of
    // `lines`.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const LineHit &x, const LineHit &y) { return x.distance < y.distance; });
    for (std::size_t i = 0; i < hits.size(); ++i)
        for (std::size_t j = i + 1; j < hits.size(); ++j) {
            const LineHit &hi = hits[i], &hj = hits[j];
            double li = hi.d.length(), lj = hj.d.length();
            double c = cross(hi.d, hj.d);
            // Parallel segments have a cross product near 0 and would ruin the divisions by `c`.
            // The limit grows with both lengths, and the negated test skips NaN too.
            if (!(std::abs(c) >= std::max(li, 1.0) * std::max(lj, 1.0) * 1e-9))
                continue;
            Vec2 w = hj.a - hi.a;
            // Solves hi.a + ti * hi.d = hj.a + tj * hj.d. With hi from (0, 0) along (10, 0) and hj
            // from (4, -2) along (0, 8), c is 80, ti is 32 / 80 = 0.4 and tj is 20 / 80 = 0.25, so
            // they cross at (4, 0).
            double ti = cross(w, hj.d) / c, tj = cross(w, hi.d) / c;
            // One millimetre as a share of each segment: on one of 10 mm it is 0.1, so a crossing
            // may lie up to 1 mm beyond either end.
            double si = 1 / std::max(li, 1e-9), sj = 1 / std::max(lj, 1e-9);
            if (ti < -si || ti > 1 + si || tj < -sj || tj > 1 + sj)
                continue;
            Vec2 x = hi.a + ti * hi.d;
            if (Vec2::distance(x, p) <= radius)
                return Snap{x, hi.kind, SnapHow::crossing};
        }
    if (!hits.empty())
        return Snap{hits.front().nearest, hits.front().kind, SnapHow::line};
    return std::nullopt;
}

} // namespace cv
