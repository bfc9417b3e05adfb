/*
 * Writes the heights that features dictate into the working grid, one stage per kind of feature,
 * and marks those nodes as fixed. A pin overwrites whatever was there, so the order of the stages
 * decides conflicts, except where a stage looks first: roads and squares spare nodes marked by the
 * open track, and contours spare all that was fixed before them. Those stages therefore have to
 * run after the ones they respect. Walls and portals also mark the grid edges they cross, which
 * later blocks steps between neighbouring nodes. Nodes without a board under them are never
 * pinned.
 */
#include "ground_pins.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "cv/base/saturate.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "cv/layout/terrain/profile_points.hpp"
#include "cv/layout/terrain/track_samples.hpp"

namespace cv::terrain {

namespace {

// The filter for node searches. It holds the grid by reference, so it must not outlive it.
auto with_ground(const GroundGrid &g) {
    return [&g](std::size_t n) { return g.ground(n); };
}

// A window of node indices [lo, hi] along one axis from a coordinate span;
// none when it misses the grid.
std::optional<std::pair<std::size_t, std::size_t>> node_span(double lo, double hi, std::size_t n) {
    // On 10 nodes the span -3 to 4 becomes 0 to 4, and 12 to 15 gives none. NaN is refused before
    // the conversion to an index, and `n` must be at least 1.
    double last = static_cast<double>(n - 1);
    if (std::isnan(lo) || std::isnan(hi) || hi < 0 || lo > last)
        return std::nullopt;
    return std::pair{static_cast<std::size_t>(std::max(lo, 0.0)),
                     static_cast<std::size_t>(std::min(hi, last))};
}

} // namespace

// Works in profile mode only. Each profile line is sampled densely, its height read at the
// distance along the line, and the nodes close by take the height of their nearest sample. Where
// two profiles meet, the later one wins.
void pin_profiles(const BuildInput &in, GroundGrid &g) {
    const Terrain &t = in.terrain->terrain;
    if (!in.profile_mode)
        return;
    const Layout &l = *in.layout;
    auto samples = track_samples(l, 5.0);
    const grid::Frame &f = g.f;
    for (const Profile &p : t.profiles) {
        if (!usable_profile(p))
            continue;
        std::vector<Vec2> pts = grid::densify_half_cell(f, p.points);
        std::vector<double> cum = geom::cumulative_lengths(pts);
        // The profile's own heights are merged with the points fixed by the track along the line,
        // so the interpolation passes through both.
        std::vector<ProfilePoint> merged =
            merge_fixed_heights(l, p.heights, line_fixed_points(l, p.points, samples));
        // Per node the nearest sample: (distance, height).
        std::map<std::size_t, std::pair<double, double>> near;
        for (std::size_t m = 0; m < pts.size(); ++m) {
            // Where the profile has no height to give, the nodes are left free.
            auto h = interpolate_points(merged, cum[m], false);
            if (!h)
                continue;
            for_nodes_within(f, pts[m].x, pts[m].y, 0.75 * f.cell_mm, false, with_ground(g),
                             [&](std::size_t n) {
                                 double d = Vec2::distance(f.pos(n), pts[m]);
                                 auto it = near.find(n);
                                 // Several samples can reach the same node; the nearest one
                                 // decides, and at equal distance the first stays. Pinning at once
                                 // would let the last sample win instead.
                                 if (it == near.end())
                                     near.emplace(n, std::pair{d, *h});
                                 else if (d < it->second.first)
                                     it->second = {d, *h};
                             });
        }
        for (const auto &[n, dh] : near) {
            g.pin(n, dh.second);
            g.profile_pinned[n] = 1;
        }
    }
}

// Pins the bed first and the shoreline after it, so that nodes on the outline end at the water's
// level and not at the bed. Cut sides get no shoreline and keep what they have.
void pin_waters(const BuildInput &in, GroundGrid &g) {
    const Terrain &t = in.terrain->terrain;
    const grid::Frame &f = g.f;
    auto most = static_cast<double>(f.nx + f.ny);
    for (std::size_t w = 0; w < t.waters.size(); ++w) {
        const Water &water = t.waters[w];
        const auto &o = water.outline;
        if (o.size() < 3)
            continue;
        // Without a depth of its own a water is 8k deep: level 100 at k = 1 puts the bed at 92.
        double bed = water.level_mm - (water.depth_mm ? *water.depth_mm : 8.0 * in.k);
        for_nodes_inside(f, o, [&](std::size_t n) {
            if (g.ground(n))
                g.pin(n, bed);
        });
        auto shore = [&](Vec2 p) {
            for_nodes_within(f, p.x, p.y, f.cell_mm / 2, false, with_ground(g),
                             [&](std::size_t n) { g.pin(n, water.level_mm); });
        };
        for (std::size_t m = 0; m < o.size(); ++m) {
            if (in.terrain->cut(w, m))
                continue;
            Vec2 a = o[m], b = o[(m + 1) % o.size()];
            // Samples at most half a cell apart: a side of 95 mm with 20 mm cells gives 10. The
            // clamp keeps damaged coordinates from asking for endless samples, and NaN counts as
            // one.
            double c = std::ceil(Vec2::distance(a, b) / (f.cell_mm / 2));
            auto count = saturate_cast<std::size_t>(std::isnan(c) ? 1.0 : std::clamp(c, 1.0, most));
            for (std::size_t s = 0; s < count; ++s)
                shore(a + (b - a) * (static_cast<double>(s) / static_cast<double>(count)));
            // The end is pinned here as well, since the next side, which starts with it, may be
            // cut and skipped.
            shore(b);
        }
    }
}

// Each wall segment does two things within one window of nodes: it marks the grid edges it
// crosses, and it pins the nodes beside it to the top on one side and the foot on the other.
void pin_walls(const BuildInput &in, GroundGrid &g) {
    const grid::Frame &f = g.f;
    for (const Wall &w : in.terrain->terrain.walls) {
        if (w.points.size() < 2)
            continue;
        double h = (w.thickness_mm ? *w.thickness_mm : 15.0 * in.k) / 2;
        std::vector<double> cum = geom::cumulative_lengths(w.points);
        double r = std::ceil(h / f.cell_mm);
        // Also turns a NaN reach into 0, as the comparison is then false.
        r = r > 0 ? r : 0.0;
        for (std::size_t m = 0; m + 1 < w.points.size(); ++m) {
            Vec2 a = w.points[m], b = w.points[m + 1];
            // The window is the segment's box widened by the half thickness in whole cells and two
            // more, so it holds every node that the distance test below can accept.
            auto cols = node_span(
                std::floor((std::min(a.x, b.x) - f.origin.x) / f.cell_mm) - r - 2,
                std::ceil((std::max(a.x, b.x) - f.origin.x) / f.cell_mm) + r + 2, f.nx);
            auto rows = node_span(
                std::floor((std::min(a.y, b.y) - f.origin.y) / f.cell_mm) - r - 2,
                std::ceil((std::max(a.y, b.y) - f.origin.y) / f.cell_mm) + r + 2, f.ny);
            if (!cols || !rows)
                continue;
            mark_crossings(f, g.wall_x, g.wall_y, a, b, cols->first, cols->second, rows->first,
                           rows->second);
            Vec2 ab = b - a;
            double len = ab.length();
            if (!(len >= 1e-9))
                continue;
            // The normal points to the right of a → b: for a segment along +x it is (0, -1). Nodes
            // on that side, or exactly on the line, take the top; the others take the foot.
            Vec2 nrm{ab.y / len, -ab.x / len};
            for (std::size_t j = rows->first; j <= rows->second; ++j)
                for (std::size_t i = cols->first; i <= cols->second; ++i) {
                    std::size_t n = i + j * f.nx;
                    if (!g.ground(n))
                        continue;
                    Vec2 p = f.pos(i, j);
                    double t = (p - a).dot(ab) / (len * len);
                    // Only nodes square to the segment count. At a bend, those inside may belong
                    // to both segments, and the later one wins.
                    if (!(t >= 0 && t <= 1))
                        continue;
                    double s = (p - a).dot(nrm);
                    if (!(std::abs(s) <= f.cell_mm + h))
                        continue;
                    // Heights are given along the whole wall: a segment starting at 300 with
                    // length 200 and t = 0.25 is read at 350.
                    double at = cum[m] + t * len;
                    const auto &list = s >= 0 ? w.top : w.foot;
                    const auto &fixed = s >= 0 ? w.high_mm : w.low_mm;
                    std::optional<double> z;
                    // A list of heights takes precedence over the single value, which is not tried
                    // even if the list gives nothing. With neither, the node stays free.
                    if (!list.empty())
                        z = interpolate_points(list, at, true);
                    else if (fixed)
                        z = *fixed;
                    if (z)
                        g.pin(n, *z);
                }
        }
    }
}

// Pins the ground under open track to the track's height and marks it, so that roads and squares
// leave it alone.
void pin_open_track(const BuildInput &in, GroundGrid &g, const std::vector<PortalFrame> &portals) {
    const grid::Frame &f = g.f;
    // How far behind a portal face the track's pins are held back: with 20 mm cells and rb = 25
    // this is 45 mm.
    double inside = f.cell_mm + in.rb;
    for (const auto &edge : track_samples(*in.layout, sample_spacing(f.cell_mm)))
        for (const TrackSample &s : edge) {
            if (s.kind != TrackSampleKind::open)
                continue;
            for_nodes_within(f, s.x, s.y, in.rb, false, with_ground(g), [&](std::size_t n) {
                Vec2 p = f.pos(n);
                for (const PortalFrame &pf : portals) {
                    double a = pf.along(p);
                    // Skips this node only. The ground behind a portal face must not be drawn down
                    // to the track in front; left free, it can take the height over the opening
                    // from `pin_portals`.
                    if (-inside <= a && a < 0 && std::abs(pf.lateral(p)) <= pf.ext)
                        return;
                }
                g.pin(n, s.z);
                g.track_pinned[n] = 1;
            });
        }
}

// Pins the roads and hands back their paths and bridge points. A road's height depends on the
// ground it crosses, so a ground without roads is built first, at twice the cell size.
void pin_roads(const BuildInput &in, GroundGrid &g, std::vector<RoadPath> &paths,
               std::vector<BridgePoint> &bridges) {
    const Terrain &t = in.terrain->terrain;
    if (t.roads.empty())
        return;
    const grid::Frame &f = g.f;
    std::optional<HeightField> coarse;
    {
        // Both copies lose their roads, and the test above ends this stage for such a terrain;
        // with roads left in, building the ground from within its own build would not end.
        Layout bare = *in.layout;
        if (bare.terrain)
            bare.terrain->roads.clear();
        PreparedTerrain tb = *in.terrain;
        tb.terrain.roads.clear();
        coarse = build_ground(bare, tb, in.box.min_x, in.box.min_y, in.box.max_x, in.box.max_y,
                              2 * f.cell_mm);
    }
    // If the coarse ground cannot be built, the paths are still computed, against an empty field.
    HeightField none;
    const HeightField &ground = coarse ? *coarse : none;
    for (const Road &r : t.roads) {
        if (r.points.size() < 2)
            continue;
        RoadPath path{road_path_3d(*in.layout, r, ground), r.width_mm / 2};
        std::vector<Vec2> plan;
        plan.reserve(path.points.size());
        for (const RoadPathPoint &p : path.points) {
            plan.push_back({p.x, p.y});
            // Bridge points are collected for the caller and not pinned below, so the ground under
            // a bridge keeps its own height.
            if (p.on_bridge)
                bridges.push_back({{p.x, p.y}, p.z, path.half_width});
        }
        for (std::size_t m = 0; m < path.points.size(); ++m) {
            const RoadPathPoint &p = path.points[m];
            if (p.on_bridge)
                continue;
            // Widened at bends, so that the outer corner is covered too, and by a quarter of a
            // cell for nodes just beside the edge.
            double radius = geom::mitre_width(plan, m, path.half_width) + 0.25 * f.cell_mm;
            for_nodes_within(f, p.x, p.y, radius, false, with_ground(g), [&](std::size_t n) {
                if (!g.track_pinned[n])
                    g.pin(n, p.z);
            });
        }
        paths.push_back(std::move(path));
    }
}

// Levels each square's inside, replacing earlier pins except those of the open track.
void pin_squares(const BuildInput &in, GroundGrid &g) {
    for (const Square &s : in.terrain->terrain.squares)
        for_nodes_inside(g.f, s.outline, [&](std::size_t n) {
            if (g.ground(n) && !g.track_pinned[n])
                g.pin(n, s.level_mm);
        });
}

// Two passes for each portal. The first levels the floor in front of the face, replacing earlier
// pins; the second marks the face as a wall and pins nodes that are still free, behind it to the
// height over the opening.
void pin_portals(const BuildInput &in, GroundGrid &g, const std::vector<PortalFrame> &portals) {
    const grid::Frame &f = g.f;
    double len = f.cell_mm + 2 * in.rb;
    for (const PortalFrame &pf : portals) {
        const PortalPlacement &p = *pf.p;
        double half = p.width_mm / 2;
        // The circle around the floor's rectangle: half = 30 and len = 80 give a radius of 50. The
        // exact test on `a` and the lateral distance then cuts away what lies outside the
        // rectangle.
        Vec2 mid = p.pos + pf.dir * (len / 2);
        for_nodes_within(f, mid.x, mid.y, std::hypot(half, len / 2), false, with_ground(g),
                         [&](std::size_t n) {
                             Vec2 q = f.pos(n);
                             double a = pf.along(q);
                             if (a >= 0 && a <= len && std::abs(pf.lateral(q)) <= half)
                                 g.pin(n, p.z_mm);
                         });
        double top = p.z_mm + p.height_mm + 20.0 * in.k;
        Vec2 fa = p.pos - pf.lat * pf.ext, fb = p.pos + pf.lat * pf.ext;
        std::vector<std::size_t> one(1);
        for_nodes_within(f, p.pos.x, p.pos.y, std::hypot(pf.ext, len), false, with_ground(g),
                         [&](std::size_t n) {
                             one[0] = n;
                             // Marked before the tests below, since the face has to block steps at
                             // fixed nodes too.
                             mark_crossings(g, fa, fb, one);
                             Vec2 q = f.pos(n);
                             double a = pf.along(q), lat = std::abs(pf.lateral(q));
                             if (!(lat <= pf.ext) || g.fixed[n])
                                 return;
                             if (-f.cell_mm <= a && a < 0) {
                                 // In profile mode this strip is left free.
                                 if (!in.profile_mode)
                                     g.pin(n, top);
                             } else if (a >= 0 && a <= len && lat <= half) {
                                 g.pin(n, p.z_mm);
                             }
                         });
    }
}

void pin_contours(const BuildInput &in, GroundGrid &g) {
    const Terrain &t = in.terrain->terrain;
    const grid::Frame &f = g.f;
    // Taken before the first pin of this stage: contours and height points may replace one
    // another, but nothing that was fixed earlier.
    std::vector<std::uint8_t> snapshot = g.fixed;
    // At least half a cell, so that a source is not lost between nodes on a coarse grid: at k = 1,
    // 40 mm cells give 20 and 10 mm cells give 10.
    double r = std::max(f.cell_mm / 2, 10.0 * in.k);
    auto source = [&](Vec2 p, double h) {
        for_nodes_within(f, p.x, p.y, r, false, with_ground(g), [&](std::size_t n) {
            if (!snapshot[n])
                g.pin(n, h);
        });
    };
    for (const Contour &c : t.contours)
        for (Vec2 p : grid::densify_half_cell(f, c.points))
            source(p, c.height_mm);
    for (const HeightPoint &p : t.points)
        source({p.x, p.y}, p.height_mm);
    // Last, so the inside of a closed flat contour is level throughout, even where a height point
    // or another contour line set a different height in it.
    for (const Contour &c : t.contours) {
        if (!c.flat || !contour_closed(c))
            continue;
        for_nodes_inside(f, c.points, [&](std::size_t n) {
            if (g.ground(n) && !snapshot[n])
                g.pin(n, c.height_mm);
        });
    }
}

} // namespace cv::terrain
