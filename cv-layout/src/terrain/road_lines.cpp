/*
 * Works out what is drawn where roads meet rails: level crossings, and the edge and centre lines
 * of roads that carry guides. road_level_crossings marks the road samples lying at rail height on
 * open track, groups consecutive ones into a crossing and widens it until both ends are clear of
 * the rails. road_lane_lines matches guide poses to road samples and derives the lines from their
 * sideways offsets. Both have a short overload that builds the shared grid or guide list itself;
 * pass these in when handling several roads of one layout.
 */
#include "cv/layout/terrain/road_lines.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "cv/base/saturate.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/sampled_projection.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/edge_grid.hpp"

namespace cv {

namespace {

// Result lies in [0, 360). The last test is needed because a tiny negative angle plus 360 can
// round to exactly 360.
double normalized(double deg) {
    double h = std::fmod(deg, 360.0);
    if (h < 0)
        h += 360.0;
    return h >= 360.0 ? 0.0 : h;
}

struct Nearest {
    std::size_t edge = 0;
    double distance = 0;
    double along = 0;
};

} // namespace

std::vector<std::size_t> open_edge_indices(const Layout &l) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        if (!l.edges[i].tunnel && !l.edges[i].bridge)
            out.push_back(i);
    return out;
}

// The grid hands back indices into l.edges, so it must be used with the layout it was built from,
// and rebuilt when the edges change.
EdgeGrid open_edge_grid(const Layout &l) {
    return EdgeGrid(l, open_edge_indices(l), roadbed_half_mm(l));
}

std::vector<LevelCrossing> road_level_crossings(const Layout &l, const Road &r,
                                                const std::vector<RoadPathPoint> &s) {
    // Saves building the grid when no sample could match; an empty path ends here too.
    if (std::all_of(s.begin(), s.end(), [](const RoadPathPoint &p) { return p.on_bridge; }))
        return {};
    return road_level_crossings(l, r, s, open_edge_grid(l));
}

std::vector<LevelCrossing> road_level_crossings(const Layout &l, const Road &r,
                                                const std::vector<RoadPathPoint> &s,
                                                const EdgeGrid &open_edges) {
    std::vector<LevelCrossing> out;
    std::size_t m = s.size();
    double r0 = roadbed_half_mm(l), g = r0 + 8;
    std::vector<std::optional<Nearest>> near(m);
    std::vector<std::uint8_t> on(m, 0);
    for (std::size_t i = 0; i < m; ++i) {
        if (s[i].on_bridge)
            continue;
        Vec2 p{s[i].x, s[i].y};
        open_edges.near(p, [&](const EdgeGrid::Shape &shape) {
            const std::size_t e = shape.edge;
            Projection pr = project_samples(shape.samples, shape.length, p);
            // Keeps the closest edge within the roadbed's half width. The clamp holds the distance
            // within the edge, whose height and pose are read there later.
            if (pr.distance <= r0 && (!near[i] || pr.distance < near[i]->distance))
                near[i] = Nearest{e, pr.distance,
                                  std::clamp(pr.along, 0.0, std::max(l.edges[e].length_mm, 0.0))};
        });
        if (near[i]) {
            double rail = l.edges[near[i]->edge].height_at(near[i]->along);
            // road_track_samples raises track by the same 1.2, so a road drawn to the track lies
            // at this height. With the rail at 50, a road between 50.7 and 51.7 counts as
            // crossing; one passing well above or below does not. The two values must change
            // together.
            on[i] = std::abs(s[i].z - (rail + 1.2)) < 0.5 ? 1 : 0;
        }
    }
    // Distance from sample i to the straight line through the rail point along its heading, so the
    // way along the track does not count.
    auto lateral = [&](std::size_t i, const RailPoint &q) {
        double t = deg_to_rad(q.heading);
        return std::abs(std::sin(t) * (s[i].x - q.x) - std::cos(t) * (s[i].y - q.y));
    };
    // The direction comes from the samples on either side, or from one side at the path's ends.
    // back turns it round, so the headings at both ends of a crossing point away from it.
    auto end_at = [&](std::size_t q, bool back) {
        Vec2 d{s[std::min(q + 1, m - 1)].x - s[q > 0 ? q - 1 : 0].x,
               s[std::min(q + 1, m - 1)].y - s[q > 0 ? q - 1 : 0].y};
        double h = heading_of(d) + (back ? 180.0 : 0.0);
        return CrossingEnd{s[q].x, s[q].y, s[q].z, normalized(h)};
    };
    std::size_t p = 0;
    while (p < m) {
        if (!on[p]) {
            ++p;
            continue;
        }
        std::size_t run_end = p;
        while (run_end < m && on[run_end])
            ++run_end;
        // Crossed edges in order of first appearance, each with its nearest sample.
        std::vector<Nearest> crossed;
        for (std::size_t i = p; i < run_end; ++i) {
            // on is set just where near holds a value, so this dereference is covered.
            const Nearest &n = *near[i];
            auto it = std::find_if(crossed.begin(), crossed.end(),
                                   [&](const Nearest &c) { return c.edge == n.edge; });
            if (it == crossed.end())
                crossed.push_back(n);
            else if (n.distance < it->distance)
                *it = n;
        }
        LevelCrossing c;
        for (const Nearest &n : crossed) {
            const Edge &e = l.edges[n.edge];
            Pose pose = e.pose_at(n.along);
            RailPoint q{pose.pos.x, pose.pos.y, pose.heading, e.height_at(n.along)};
            // Rail points under 5 mm apart become one, as where the run passes over the joint
            // between two edges.
            bool dup = std::any_of(c.rails.begin(), c.rails.end(), [&](const RailPoint &o) {
                return std::hypot(o.x - q.x, o.y - q.y) < 5;
            });
            if (!dup)
                c.rails.push_back(q);
        }
        if (!c.rails.empty()) {
            auto clear = [&](std::size_t i) {
                return std::all_of(c.rails.begin(), c.rails.end(),
                                   [&](const RailPoint &q) { return lateral(i, q) > g; });
            };
            std::size_t q = 0;
            // Walks back to the first sample more than g from the rails of this run. With r0 at
            // 20, g is 28, so at samples 10 mm apart on a square crossing it stops 30 mm out. The
            // index is unsigned, so the loop ends at 1 and sample 0 is the fallback.
            for (std::size_t i = p; i >= 1; --i)
                if (clear(i)) {
                    q = i;
                    break;
                }
            c.start = end_at(q, true);
            std::size_t e = m - 1;
            // A run that lasts to the end of the road ends the crossing at the last sample.
            if (run_end < m)
                for (std::size_t i = run_end - 1; i < m; ++i)
                    if (clear(i)) {
                        e = i;
                        break;
                    }
            c.end = end_at(e, false);
            c.width_mm = r.width_mm;
            out.push_back(std::move(c));
        }
        // Goes on from the end of the run, not from sample e, so a second track close by still
        // gets a crossing of its own, and the two stretches may overlap.
        p = run_end;
    }
    return out;
}

// Edges that serve as turnout legs are left out. Poses are at most 5 mm apart within the bound
// below: a length of 12 gives n = 3 and poses at 0, 4, 8 and 12.
std::vector<GuidePose> guide_samples(const Layout &l) {
    std::set<std::string, std::less<>> legs;
    for (const Turnout &t : l.turnouts)
        for (const Leg &g : t.legs)
            legs.insert(g.end.edge);
    std::vector<GuidePose> out;
    for (const Edge &e : l.edges) {
        if (!e.guide || legs.count(e.id))
            continue;
        double len = e.length_mm;
        // A damaged length stays bounded like every other walk along an edge.
        auto n = std::clamp<std::size_t>(saturate_cast<std::size_t>(std::ceil(len / 5)), 1, 100000);
        for (std::size_t i = 0; i <= n; ++i) {
            Pose p = e.pose_at(static_cast<double>(i) * len / static_cast<double>(n));
            out.push_back({p.pos, p.heading});
        }
    }
    return out;
}

std::vector<RoadLine> road_lane_lines(const Layout &l, const Road &r, std::size_t road_index,
                                      const std::vector<RoadPathPoint> &s,
                                      const DrivableAreas &areas) {
    if (s.size() < 2)
        return {};
    return road_lane_lines(l, r, road_index, s, areas, guide_samples(l));
}

std::vector<RoadLine> road_lane_lines(const Layout &l, const Road &r, std::size_t road_index,
                                      const std::vector<RoadPathPoint> &s,
                                      const DrivableAreas &areas,
                                      const std::vector<GuidePose> &guides) {
    std::vector<RoadLine> out;
    std::size_t m = s.size();
    if (m < 2)
        return out;
    double half = r.width_mm / 2;
    double k = terrain_scale_factor(l);
    std::vector<double> phi(m);
    std::vector<std::vector<double>> lat(m);
    bool any = false;
    for (std::size_t i = 0; i < m; ++i) {
        const RoadPathPoint &a = s[i > 0 ? i - 1 : 0], &b = s[std::min(i + 1, m - 1)];
        phi[i] = heading_of({b.x - a.x, b.y - a.y});
        Vec2 along = dir(phi[i]), across = dir(phi[i] + 90.0);
        Vec2 p{s[i].x, s[i].y};
        for (const GuidePose &gp : guides) {
            double d = std::abs(heading_diff(gp.heading, phi[i]));
            // Accepts guides running nearly with the road or against it, since lanes may go either
            // way.
            if (!(d < 15 || d > 165))
                continue;
            Vec2 off = gp.pos - p;
            double side = off.dot(across);
            // The window of 6 mm along the road is wider than the 5 mm step of guide_samples, so a
            // guide beside the sample is not missed between two poses.
            if (std::abs(off.dot(along)) <= 3 && std::abs(side) <= half) {
                lat[i].push_back(side);
                any = true;
            }
        }
    }
    // A road without guides gets no lines at all, edge lines included.
    if (!any)
        return out;
    double inset = 1.5 * k;
    for (double side : {-1.0, 1.0}) {
        std::vector<std::optional<Vec3>> entries;
        for (std::size_t i = 0; i < m; ++i) {
            Vec2 q = Vec2{s[i].x, s[i].y} + dir(phi[i] + 90.0) * (side * (half - inset));
            // A point inside these areas leaves an empty entry in its place, which marks the gap
            // for point_runs.
            if (areas.contains(q, road_index, 2 * inset))
                entries.push_back(std::nullopt);
            else
                entries.push_back(Vec3{q.x, q.y, s[i].z});
        }
        for (RoadLine &line : terrain::point_runs(entries, RoadLineStyle::edge))
            out.push_back(std::move(line));
    }
    double gap = 32 * k;
    std::vector<std::optional<Vec3>> centre;
    for (std::size_t i = 0; i < m; ++i) {
        const auto &li = lat[i];
        std::optional<double> mid;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t a = 0; a < li.size(); ++a)
            for (std::size_t b = a + 1; b < li.size(); ++b) {
                double d = std::abs(li[a] - li[b]);
                // Takes the closest pair of guides at least gap apart, so poses of the same lane
                // are not paired. With k at 1 and offsets -20, 18 and 22, the pair 18 and 22 is
                // too close; -20 and 18 win, and the middle is -1.
                if (d >= gap && d < best) {
                    best = d;
                    mid = (li[a] + li[b]) / 2;
                }
            }
        if (!mid) {
            centre.push_back(std::nullopt);
            continue;
        }
        // Uses the same sideways axis the offsets were measured on, so the sign of mid fits.
        Vec2 q = Vec2{s[i].x, s[i].y} + dir(phi[i] + 90.0) * *mid;
        centre.push_back(Vec3{q.x, q.y, s[i].z});
    }
    for (RoadLine &line : terrain::point_runs(centre, RoadLineStyle::centre))
        out.push_back(std::move(line));
    return out;
}

} // namespace cv
