/*
 * Finds the places along a ground line where something it meets dictates the height, and keeps
 * height profiles that cross in agreement. line_fixed_points tests the line against track, walls,
 * water, squares, flat contours and board edges, and turns the hits into distances from the line's
 * first point with a height. merge_fixed_heights puts those in place of nearby profile points.
 * profile_crossings finds where profiles meet, profile_mismatches reports differing heights there,
 * and match_profile_crossings carries one profile's heights over to the others. Edited height
 * lists pass through normalize_profile_points, which restores their order and spacing.
 */
#include "cv/layout/terrain/profile_points.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <optional>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "cv/layout/terrain/ray_cast.hpp"
#include "track_samples_near.hpp"

namespace cv {

namespace {

// Positive when b is turned from a in the sense that leads from +x to +y. The size gives the
// crossing angle below, the sign tells the two sides of a wall apart.
double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// The segments p + s·d and q + u·e where they cross.
std::optional<geom::SegmentHit> crossing(Vec2 p, Vec2 d, Vec2 q, Vec2 e) {
    return geom::segment_hit(p, d, q, e);
}

// Edges count as inside, so a segment that just touches still meets the box. It compares bounds,
// so a diagonal segment may pass here and yet miss the line.
struct Box {
    Vec2 lo, hi;
    bool meets(Vec2 a, Vec2 b) const {
        return std::min(a.x, b.x) <= hi.x && std::max(a.x, b.x) >= lo.x &&
               std::min(a.y, b.y) <= hi.y && std::max(a.y, b.y) >= lo.y;
    }
};

// Starts inverted, so that the first point sets both corners; an empty list gives a box that meets
// nothing.
Box box_of(const std::vector<Vec2> &pts) {
    Box b{{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
          {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}};
    for (Vec2 p : pts) {
        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y)};
        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y)};
    }
    return b;
}

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 d = b - a;
    double len2 = d.dot(d);
    // The clamp keeps the nearest point on the segment; a segment without length counts as its
    // start a, which avoids dividing by zero.
    double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
    return Vec2::distance(p, a + d * t);
}

// strong_order also ranks NaN, so the sorts get a valid ordering where a plain < would not give
// one.
bool stable_by_at(const auto &a, const auto &b) {
    return std::strong_order(a.at_mm, b.at_mm) < 0;
}

} // namespace

// Neighbouring samples of an edge are joined by straight pieces, so a crossing between two samples
// is found too. The result is sorted by distance, and points of different kinds may share a place.
std::vector<FixedPoint> line_fixed_points(const Layout &l, const std::vector<Vec2> &line,
                                          const std::vector<std::vector<TrackSample>> &samples) {
    std::vector<FixedPoint> out;
    std::vector<double> cum = geom::cumulative_lengths(line);
    std::size_t n = line.size();
    // The negated comparison turns away a NaN length together with a zero one.
    if (n < 2 || !(cum.back() > 0))
        return out;
    double total = cum.back();
    auto inside = [&](double d) { return d >= 0 && d <= total; };
    Box lbox = box_of(line);
    double r = roadbed_half_mm(l);
    for (const auto &edge : samples)
        for (std::size_t s = 0; s + 1 < edge.size(); ++s) {
            const TrackSample &a = edge[s], &b = edge[s + 1];
            Vec2 pa{a.x, a.y}, pb{b.x, b.y};
            if (!lbox.meets(pa, pb))
                continue;
            Vec2 e = pb - pa;
            for (std::size_t k = 0; k + 1 < n; ++k) {
                Vec2 d = line[k + 1] - line[k];
                auto c = crossing(line[k], d, pa, e);
                if (!c)
                    continue;
                // The nearer sample decides, so where open track ends between two samples the
                // change falls halfway.
                TrackSampleKind kind = c->u < 0.5 ? a.kind : b.kind;
                if (kind != TrackSampleKind::open)
                    continue;
                double sine = std::abs(cross(d, e)) / std::max(d.length() * e.length(), 1e-12);
                // A slanting track covers more of the line: at a right angle half is r, at 30
                // degrees (sine 0.5) it is 2r. The floor of 0.25 caps it at 4r, since a nearly
                // parallel track would otherwise push its two points arbitrarily far apart.
                double half = r / std::max(sine, 0.25);
                double z = a.z + c->u * (b.z - a.z);
                double at = cum[k] + c->s * d.length();
                if (!std::isfinite(z))
                    continue;
                // The two sides are tested separately, so a track close to an end of the line may
                // leave a single point.
                if (inside(at - half))
                    out.push_back({at - half, z, FixedPointKind::track});
                if (inside(at + half))
                    out.push_back({at + half, z, FixedPointKind::track});
            }
        }
    if (l.terrain) {
        terrain::FlatTerrain flat = terrain::flattened(*l.terrain);
        const Terrain &t = flat.get();
        double k = terrain_scale_factor(l);
        for (const Wall &w : t.walls) {
            if (w.points.size() < 2)
                continue;
            // Half the wall plus 1 mm puts the two points just outside its faces. With no
            // thickness given and k at 1 that is 15 / 2 + 1 = 8.5 mm to either side, which leaves
            // the step in height room between them.
            double h = (w.thickness_mm ? *w.thickness_mm : 15.0 * k) / 2 + 1;
            std::vector<double> wc = geom::cumulative_lengths(w.points);
            for (std::size_t m = 0; m + 1 < w.points.size(); ++m) {
                Vec2 we = w.points[m + 1] - w.points[m];
                for (std::size_t j = 0; j + 1 < n; ++j) {
                    Vec2 d = line[j + 1] - line[j];
                    // The wall goes first here, unlike for track above: c->s runs along the wall
                    // and c->u along the line. Swapping the arguments means swapping both uses
                    // below.
                    auto c = crossing(w.points[m], we, line[j], d);
                    if (!c)
                        continue;
                    double s = wc[m] + c->s * we.length();
                    double at = cum[j] + c->u * d.length();
                    // Heights listed along the wall win over its single height; with neither, that
                    // side yields no point.
                    auto side = [&](const std::vector<ProfilePoint> &list,
                                    const std::optional<double> &fixed) -> std::optional<double> {
                        if (auto z = terrain::interpolate_points(list, s, true))
                            return z;
                        return fixed;
                    };
                    std::optional<double> top = side(w.top, w.high_mm), foot = side(w.foot, w.low_mm);
                    // Which face the line meets first depends on both directions. A line along +x
                    // crossing a wall drawn along +y gives cross = 1, so the foot comes before the
                    // wall and the top after it; reversing either one swaps them.
                    bool foot_first = cross(d, we) >= 0;
                    std::optional<double> before = foot_first ? foot : top;
                    std::optional<double> after = foot_first ? top : foot;
                    if (before && std::isfinite(*before) && inside(at - h))
                        out.push_back({at - h, *before, FixedPointKind::wall});
                    if (after && std::isfinite(*after) && inside(at + h))
                        out.push_back({at + h, *after, FixedPointKind::wall});
                }
            }
        }
        // The outline is closed by the modulo, so its last point must not need to repeat the
        // first. An empty skip leaves no edge out; for water, edges that flat.cut reports are
        // passed over.
        auto ring = [&](const std::vector<Vec2> &o, double level, FixedPointKind kind,
                        const std::function<bool(std::size_t)> &skip) {
            if (!std::isfinite(level))
                return;
            for (std::size_t m = 0; m < o.size(); ++m) {
                if (skip && skip(m))
                    continue;
                Vec2 a = o[m], e = o[(m + 1) % o.size()] - a;
                for (std::size_t j = 0; j + 1 < n; ++j) {
                    Vec2 d = line[j + 1] - line[j];
                    if (auto c = crossing(line[j], d, a, e)) {
                        double at = cum[j] + c->s * d.length();
                        if (inside(at))
                            out.push_back({at, level, kind});
                    }
                }
            }
        };
        for (std::size_t w = 0; w < t.waters.size(); ++w)
            if (t.waters[w].outline.size() >= 3)
                ring(t.waters[w].outline, t.waters[w].level_mm, FixedPointKind::water,
                     [&](std::size_t m) { return flat.cut(w, m); });
        for (const Square &s : t.squares)
            if (s.outline.size() >= 3)
                ring(s.outline, s.level_mm, FixedPointKind::square, {});
        for (const Contour &c : t.contours)
            if (c.flat && terrain::contour_closed(c))
                ring(c.points, c.height_mm, FixedPointKind::contour, {});
    }
    // A line end counts as lying on a board's edge within this distance, which grows with the
    // terrain scale.
    double reach = 15.0 * terrain_scale_factor(l);
    for (int end = 0; end < 2; ++end) {
        Vec2 e = end == 0 ? line[0] : line[n - 1];
        Vec2 v = end == 0 ? line[1] - line[0] : line[n - 2] - line[n - 1];
        double at = end == 0 ? 0.0 : total;
        // A point 1 mm inward from the end, or the neighbouring point if that is closer. The
        // height is asked there first, then at the end itself, and last taken from the board's own
        // z_mm.
        Vec2 q = e + v * std::min(1.0, 1.0 / std::max(v.length(), 1e-9));
        for (const Board &b : l.boards) {
            const auto &o = b.outline;
            if (o.size() < 3)
                continue;
            bool near = false;
            for (std::size_t m = 0; m < o.size() && !near; ++m)
                near = distance_to_segment(e, o[m], o[(m + 1) % o.size()]) <= reach;
            if (!near)
                continue;
            // A free edge dictates nothing, so the search moves on to the next board. The first
            // board that passes settles this end, hence the break below.
            if (board_free_at(b, e))
                continue;
            std::optional<double> h = board_edge_height_at(l, q);
            if (!h)
                h = board_edge_height_at(l, e);
            double z = h ? *h : b.z_mm;
            if (std::isfinite(z))
                out.push_back({at, z, FixedPointKind::board_edge});
            break;
        }
    }
    // Stable, so points at the same distance stay in the order they were added: track, walls,
    // water, squares, contours, board edge.
    std::stable_sort(out.begin(), out.end(),
                     [](const FixedPoint &a, const FixedPoint &b) { return stable_by_at(a, b); });
    std::vector<FixedPoint> kept;
    // Thins out points of one kind less than 1 mm after the last kept one, as when a line passes
    // through a corner shared by two pieces. A different kind is kept however close.
    for (const FixedPoint &p : out)
        if (kept.empty() || p.kind != kept.back().kind || !(p.at_mm - kept.back().at_mm < 1))
            kept.push_back(p);
    return kept;
}

std::vector<FixedPoint> fixed_points_along(const Layout &l, const std::vector<Vec2> &line) {
    // Only track crossing the line counts: none outside the line's box.
    return line_fixed_points(l, line, track_samples_near(l, 5.0, box_around(line, 1)));
}

namespace terrain {

// Drops non-finite points, sorts by distance and thins to a spacing of at least 0.5 mm. The first
// of a close group wins, measured from the last kept point: 0, 0.3 and 0.6 leave 0 and 0.6.
void normalize_profile_points(std::vector<ProfilePoint> &p) {
    std::erase_if(p, [](const ProfilePoint &q) {
        return !std::isfinite(q.at_mm) || !std::isfinite(q.height_mm);
    });
    if (p.size() < 2)
        return;
    std::stable_sort(p.begin(), p.end(),
                     [](const ProfilePoint &a, const ProfilePoint &b) { return stable_by_at(a, b); });
    std::vector<ProfilePoint> kept;
    kept.reserve(p.size());
    for (const ProfilePoint &q : p)
        if (kept.empty() || !(q.at_mm - kept.back().at_mm < 0.5))
            kept.push_back(q);
    p = std::move(kept);
}

// Fixed heights replace profile points nearer than c; a point exactly c away stays. At a scale
// factor of 1 a fixed point at 100 removes those between 92 and 108. An empty profile stays empty,
// whatever is fixed.
std::vector<ProfilePoint> merge_fixed_heights(const Layout &l, const std::vector<ProfilePoint> &points,
                                              const std::vector<FixedPoint> &fixed) {
    std::vector<ProfilePoint> out;
    if (points.empty())
        return out;
    double c = 8.0 * terrain_scale_factor(l);
    for (const ProfilePoint &p : points)
        if (std::all_of(fixed.begin(), fixed.end(),
                        [&](const FixedPoint &f) { return std::abs(p.at_mm - f.at_mm) >= c; }))
            out.push_back(p);
    for (const FixedPoint &f : fixed)
        out.push_back({f.at_mm, f.height_mm});
    normalize_profile_points(out);
    return out;
}

// Indices and distances refer to the flattened terrain's profiles. Profile i is not tested against
// itself, and the result is sorted along i.
std::vector<ProfileCrossing> profile_crossings(const Terrain &t, std::size_t i) {
    std::vector<ProfileCrossing> out;
    FlatTerrain flat = flattened(t);
    const auto &ps = flat.get().profiles;
    if (i >= ps.size() || ps[i].points.size() < 2)
        return out;
    const auto &a = ps[i].points;
    std::vector<double> ca = geom::cumulative_lengths(a);
    for (std::size_t j = 0; j < ps.size(); ++j) {
        if (j == i || ps[j].points.size() < 2)
            continue;
        const auto &b = ps[j].points;
        std::vector<double> cb = geom::cumulative_lengths(b);
        for (std::size_t s = 0; s + 1 < a.size(); ++s) {
            Vec2 d = a[s + 1] - a[s];
            for (std::size_t u = 0; u + 1 < b.size(); ++u) {
                Vec2 e = b[u + 1] - b[u];
                if (auto c = crossing(a[s], d, b[u], e))
                    out.push_back({ca[s] + c->s * d.length(), j, cb[u] + c->u * e.length()});
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const ProfileCrossing &x, const ProfileCrossing &y) {
        return stable_by_at(x, y);
    });
    return out;
}

// Takes each pair of profiles with heights once, the lower index first, and compares their
// interpolated heights where they cross. A gap of up to 1 mm passes; a crossing where either has
// no height is left out.
std::vector<ProfileMismatch> profile_mismatches(const Terrain &t) {
    std::vector<ProfileMismatch> out;
    FlatTerrain flat = flattened(t);
    const auto &ps = flat.get().profiles;
    std::vector<std::size_t> with;
    for (std::size_t k = 0; k < ps.size(); ++k)
        if (ps[k].points.size() >= 2 && !ps[k].heights.empty())
            with.push_back(k);
    for (std::size_t x = 0; x < with.size(); ++x)
        for (std::size_t y = x + 1; y < with.size(); ++y) {
            const Profile &pa = ps[with[x]], &pb = ps[with[y]];
            std::vector<double> ca = geom::cumulative_lengths(pa.points);
            std::vector<double> cb = geom::cumulative_lengths(pb.points);
            for (std::size_t s = 0; s + 1 < pa.points.size(); ++s) {
                Vec2 d = pa.points[s + 1] - pa.points[s];
                for (std::size_t u = 0; u + 1 < pb.points.size(); ++u) {
                    Vec2 e = pb.points[u + 1] - pb.points[u];
                    auto c = crossing(pa.points[s], d, pb.points[u], e);
                    if (!c)
                        continue;
                    auto ha = interpolate_points(pa.heights, ca[s] + c->s * d.length(), false);
                    auto hb = interpolate_points(pb.heights, cb[u] + c->u * e.length(), false);
                    if (ha && hb && std::abs(*ha - *hb) > 1)
                        out.push_back(
                            {pa.points[s] + d * c->s, with[x], with[y], *ha, *hb});
                }
            }
        }
    return out;
}

// Profile i leads: its height at a crossing is written into the other profile, whose points nearer
// than d give way. Profiles without heights are neither used nor changed.
void match_profile_crossings(Terrain &t, std::size_t i, double factor) {
    double d = 8.0 * factor;
    if (i >= t.profiles.size() || t.profiles[i].heights.empty())
        return;
    // The crossings are worked out once, before any edit. They stay valid because the loop changes
    // heights and leaves the plan points alone.
    for (const ProfileCrossing &c : profile_crossings(t, i)) {
        if (c.other >= t.profiles.size() || t.profiles[c.other].heights.empty())
            continue;
        auto &own = t.profiles[i].heights;
        std::optional<std::size_t> nearest;
        for (std::size_t k = 0; k < own.size(); ++k) {
            double off = std::abs(own[k].at_mm - c.at_mm);
            if (off < d && (!nearest || off < std::abs(own[*nearest].at_mm - c.at_mm)))
                nearest = k;
        }
        double e = 0;
        if (nearest) {
            // Moving a close point avoids two points crowding the crossing. With d = 8 and a
            // crossing at 105, a point at 100 moves to 105 and keeps its height; with none in
            // reach, a new point takes the interpolated height, so the slope stays as it was.
            own[*nearest].at_mm = c.at_mm;
            e = own[*nearest].height_mm;
        } else {
            auto h = interpolate_points(own, c.at_mm, false);
            if (!h)
                continue;
            e = *h;
            own.push_back({c.at_mm, e});
        }
        normalize_profile_points(own);
        auto &other = t.profiles[c.other].heights;
        std::erase_if(other, [&](const ProfilePoint &p) { return std::abs(p.at_mm - c.other_at_mm) < d; });
        other.push_back({c.other_at_mm, e});
        normalize_profile_points(other);
    }
}

} // namespace terrain

} // namespace cv
