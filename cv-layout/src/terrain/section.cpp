/*
 * Cuts a section through the layout along a plan polyline and lists what it meets by distance from
 * the line's start. The line is first sampled at even steps for ground and board heights, and the
 * water spans reuse those samples. Tracks, walls and roads are instead found by crossing their
 * pieces with the line's segments, one shared helper giving the place and angle of a crossing.
 * Without terrain the result ends after the tracks, and roads are added only when a height field
 * is given.
 */
#include "cv/layout/terrain/section.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "cv/base/saturate.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/layout/terrain/road_path_near.hpp"
#include "track_samples_near.hpp"

namespace cv {

namespace {

// Caps the sample count on long lines. Beyond it the samples lie further apart than the asked
// step.
constexpr std::size_t kMostSteps = 20000;

double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

struct Hit {
    double u = 0; // along the line's segment
    double t = 0; // along the other piece
    double sine = 0;
};

// The line's segment p → p + d against the piece q → q + e.
std::optional<Hit> intersect(Vec2 p, Vec2 d, Vec2 q, Vec2 e) {
    auto h = geom::segment_hit(p, d, q, e);
    if (!h)
        return std::nullopt;
    // The sine of the crossing angle later divides a width, so its floor of 0.25 limits a shallow
    // crossing to four times the square one. A crossing at 30° has sine 0.5 and doubles the width.
    // The 1e-12 keeps a piece of no length from dividing by zero.
    double sine = std::abs(cross(d, e)) / std::max(d.length() * e.length(), 1e-12);
    return Hit{h->s, h->u, std::max(sine, 0.25)};
}

} // namespace

LineSection section_along(const Layout &l, const std::vector<Vec2> &line, const HeightField *ground,
                          double step_mm) {
    LineSection out;
    std::vector<double> cum = geom::cumulative_lengths(line);
    out.length_mm = cum.empty() ? 0.0 : cum.back();
    // The negated test also turns away a NaN length. The caller then gets the length with empty
    // lists.
    if (line.size() < 2 || !(out.length_mm > 0))
        return out;
    double len = out.length_mm;
    // Steps under 1 mm count as 1 mm. A line of 1000 mm at step 300 gives n = 4, so five samples
    // 250 mm apart, both ends included.
    double q = std::ceil(len / std::max(step_mm, 1.0));
    std::size_t n = std::min(saturate_cast<std::size_t>(q), kMostSteps);
    if (n == 0)
        n = 1;
    std::vector<double> at(n + 1);
    std::vector<Vec2> pts(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        at[i] = static_cast<double>(i) * len / static_cast<double>(n);
        pts[i] = geom::point_at_distance(line, cum, at[i]).first;
        out.ground.push_back({at[i], ground ? ground->height_at(pts[i]) : std::nullopt});
        std::optional<double> z;
        // The first board in list order that contains the point wins where boards overlap. Off the
        // boards z stays empty, but the entry is still pushed, so ground and boards run in
        // parallel.
        for (const Board &b : l.boards)
            if (outline_contains(b.outline, pts[i])) {
                z = b.z_mm;
                break;
            }
        out.boards.push_back({at[i], z});
    }
    double w = roadbed_half_mm(l);
    // Only track crossing the line counts: none outside the line's box.
    auto samples = track_samples_near(l, 5.0, box_around(line, 1));
    // Edges outside the box have empty lists, so e is still the edge's index in the layout.
    for (std::size_t e = 0; e < samples.size(); ++e)
        for (std::size_t s = 0; s + 1 < samples[e].size(); ++s) {
            const TrackSample &a = samples[e][s], &b = samples[e][s + 1];
            for (std::size_t k = 0; k + 1 < line.size(); ++k) {
                Vec2 d = line[k + 1] - line[k];
                auto h = intersect(line[k], d, {a.x, a.y}, {b.x - a.x, b.y - a.y});
                if (!h)
                    continue;
                double along = cum[k] + h->u * d.length();
                // A crossing at a joint between two samples, or at a corner of the line, is hit by
                // both neighbours. Hits of one edge less than 1 mm apart count as one, while
                // another edge at the same place keeps its own entry.
                bool dup = std::any_of(out.tracks.begin(), out.tracks.end(), [&](const SectionTrack &t) {
                    return t.edge == e && std::abs(t.at_mm - along) < 1;
                });
                if (dup)
                    continue;
                // Height is interpolated between the samples: from 10 to 12 at t = 0.25 gives
                // 10.5. The kind can't be blended, so the nearer sample decides.
                out.tracks.push_back({along, a.z + h->t * (b.z - a.z), w / h->sine, e,
                                      h->t < 0.5 ? a.kind : b.kind});
            }
        }
    // Crossings were collected edge by edge. strong_order keeps the comparison a valid ordering
    // even for NaN.
    std::stable_sort(out.tracks.begin(), out.tracks.end(), [](const auto &x, const auto &y) {
        return std::strong_order(x.at_mm, y.at_mm) < 0;
    });
    if (!l.terrain)
        return out;
    terrain::FlatTerrain flat = terrain::flattened(*l.terrain);
    const Terrain &t = flat.get();
    for (std::size_t wi = 0; wi < t.walls.size(); ++wi) {
        const Wall &wall = t.walls[wi];
        if (wall.points.size() < 2)
            continue;
        // Read as one entry per wall point, so the faces at j and j + 1 bound the wall piece and
        // both its heights are interpolated between them.
        std::vector<WallFace> faces = wall_face_heights(l, wall, ground);
        for (std::size_t j = 0; j + 1 < wall.points.size(); ++j)
            for (std::size_t k = 0; k + 1 < line.size(); ++k) {
                Vec2 d = line[k + 1] - line[k];
                auto h = intersect(line[k], d, wall.points[j], wall.points[j + 1] - wall.points[j]);
                if (!h)
                    continue;
                const WallFace &f0 = faces[j], &f1 = faces[j + 1];
                out.walls.push_back({cum[k] + h->u * d.length(), f0.lower + h->t * (f1.lower - f0.lower),
                                     f0.upper + h->t * (f1.upper - f0.upper), wi});
            }
    }
    for (const Water &water : t.waters) {
        if (water.outline.size() <= 2)
            continue;
        // Holds the start of the open span. A span runs from the first sample inside to the first
        // one outside, so its ends are exact to one step: samples 30, 40 and 50 inside at step 10
        // give 30 to 60.
        std::optional<double> from;
        for (std::size_t i = 0; i <= n; ++i) {
            bool in = outline_contains(water.outline, pts[i]);
            if (in && !from)
                from = at[i];
            else if (!in && from) {
                out.waters.push_back({*from, at[i], water.level_mm});
                from.reset();
            }
        }
        // Water that still holds the last sample is closed at the line's end.
        if (from)
            out.waters.push_back({*from, len, water.level_mm});
    }
    if (ground) {
        const std::vector<TrackSample> road_track = road_track_samples(l, t.roads);
        for (std::size_t ri = 0; ri < t.roads.size(); ++ri) {
            const Road &r = t.roads[ri];
            if (r.points.size() < 2)
                continue;
            std::vector<RoadPathPoint> path = road_path_3d(l, r, *ground, road_track);
            // Marks where this road's entries begin, so the duplicate test below doesn't merge two
            // roads that cross the line at one place.
            std::size_t first = out.roads.size();
            for (std::size_t j = 0; j + 1 < path.size(); ++j) {
                Vec2 a{path[j].x, path[j].y}, b{path[j + 1].x, path[j + 1].y};
                for (std::size_t k = 0; k + 1 < line.size(); ++k) {
                    Vec2 d = line[k + 1] - line[k];
                    auto h = intersect(line[k], d, a, b - a);
                    if (!h)
                        continue;
                    double c = cum[k] + h->u * d.length();
                    bool dup = std::any_of(out.roads.begin() + static_cast<std::ptrdiff_t>(first),
                                           out.roads.end(), [&](const SectionRoad &o) {
                                               return std::abs((o.from_mm + o.to_mm) / 2 - c) < 1;
                                           });
                    if (dup)
                        continue;
                    // Half the width as measured along the line. A road 60 mm wide crossed at sine
                    // 0.5 covers c - 60 to c + 60, whose middle is c again, which the duplicate
                    // test relies on.
                    double half = r.width_mm * 0.5 / h->sine;
                    out.roads.push_back(
                        {c - half, c + half, path[j].z + h->t * (path[j + 1].z - path[j].z), ri});
                }
            }
        }
        std::stable_sort(out.roads.begin(), out.roads.end(), [](const auto &x, const auto &y) {
            return std::strong_order(x.from_mm, y.from_mm) < 0;
        });
    }
    return out;
}

} // namespace cv
