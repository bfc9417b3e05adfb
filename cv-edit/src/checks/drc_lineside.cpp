// The room beside the track: buildings, walls and signals kept out of the
// NEM clearance profile, widened in curves; and tunnel portals wide and high
// enough for the track through them.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "systems.hpp"
#include "cv/layout/nem.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/drivable.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/tracklib/kits.hpp"
#include "checks/drc_eval.hpp"
#include "polygon.hpp"
#include "grid_cells.hpp"

namespace cv::edit::drc {

namespace {

// Turns buildings, wall segments and signals into obstacles in plan with an optional height span,
// and measures each against points sampled along the track in scope. The samples are hashed into
// grid cells so that an obstacle meets only those in the cells around it, and its worst sample
// gives at most one violation. Gauge and track height are tabulated by edge position, the same
// index a sample carries. All samples must exist before the obstacles are walked, because the
// candidates point into that list. Tunnel portals come last and use no samples: the tightest
// covered edge at the portal's node decides.
struct Obstacle {
    std::string name;
    // Without a top the obstacle counts as reaching up without end. Without a bottom it starts at
    // the height of whichever sample it is measured against.
    std::optional<double> bottom, top;
    std::vector<std::pair<Vec2, Vec2>> sides;
    std::vector<Vec2> outline; // empty: none
    // Taken off the distance to the sides; only walls set it, since their sides are centre lines.
    double half_thickness = 0;
    // Selects the narrower low zone from the start. An obstacle that is not low here can still
    // count as low beside higher track, which is decided for each sample.
    bool low = false;
};

struct Sample {
    Vec2 pos;
    std::size_t edge;
    // Height of the edge without the track's own height; the rail is this plus the track height of
    // its edge.
    double z;
};

std::vector<std::pair<Vec2, Vec2>> closed_sides(const std::vector<Vec2> &pts) {
    std::vector<std::pair<Vec2, Vec2>> out;
    // The modulo adds the closing side: corners A, B, C give AB, BC and CA. An empty list gives no
    // sides.
    for (std::size_t i = 0; i < pts.size(); ++i)
        out.emplace_back(pts[i], pts[(i + 1) % pts.size()]);
    return out;
}

// One obstacle per segment of each wall, named by the wall's place in the
// list counted from 1 (a wall too short for a segment keeps its number).
void add_walls(const Layout &l, std::vector<Obstacle> &out) {
    if (!l.terrain)
        return;
    // Held in a local for the whole function, because the wall list below is a reference obtained
    // through it.
    const terrain::FlatTerrain flat = terrain::flattened(*l.terrain);
    const std::vector<Wall> &walls = flat.get().walls;
    for (std::size_t n = 0; n < walls.size(); ++n) {
        const Wall &w = walls[n];
        if (w.points.size() < 2)
            continue;
        const std::vector<double> along = geom::cumulative_lengths(w.points);
        const double half = 0.5 * wall_thickness_mm(l, w);
        for (std::size_t s = 0; s + 1 < w.points.size(); ++s) {
            Obstacle o;
            o.name = fmt::format("wall {}", n + 1);
            o.sides = {{w.points[s], w.points[s + 1]}};
            o.half_thickness = half;
            // One reading at the middle stands for the whole segment: with points at 0, 400 and
            // 1000 mm along the wall, the second segment is read at 700 mm.
            const WallHeights h = wall_heights_at(w, 0.5 * (along[s] + along[s + 1]));
            // Top and foot may come in either order, so they are sorted. A single known height
            // becomes the top and leaves the bottom open; with neither known the segment is judged
            // at every height.
            if (h.top && h.foot) {
                o.bottom = std::min(*h.top, *h.foot);
                o.top = std::max(*h.top, *h.foot);
            } else if (h.top || h.foot) {
                o.top = h.top ? h.top : h.foot;
            }
            out.push_back(std::move(o));
        }
    }
}

// Saturated cell coordinates span the whole 64-bit range at worst: the
// count is taken in floating point, where it cannot wrap.
double cell_count(std::int64_t lo, std::int64_t hi) {
    // Both end cells count: from 3 to 5 is three cells.
    return static_cast<double>(hi) - static_cast<double>(lo) + 1;
}

} // namespace

// Works in a fixed order: tables per edge, samples, obstacles, then the search per obstacle and
// finally the portals. Obstacles are reported in the order buildings, walls, signals.
void eval_lineside_clearance(const EvalContext &c, Violations &out) {
    const Layout &l = c.l;
    // Nothing to judge, nothing to sample for: portals need tunnel track.
    const bool walls = l.terrain && !l.terrain->walls.empty();
    const bool tunnels =
        std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.tunnel; });
    if (l.buildings.empty() && l.signals.empty() && !walls && !tunnels)
        return;
    const double scale = l.settings.limits().scale;
    const double k = 87.0 / std::max(scale, 1.0);
    const double low_height = nem::low_zone_height(scale);
    const double H = nem::clearance_height(scale);

    const PieceSystems systems(c.lib, l);
    std::vector<double> gauge(l.edges.size()), track_height(l.edges.size());
    std::unordered_map<std::string, std::pair<double, double>> per_system;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        std::string sys = systems.of(l.edges[i]);
        // Many edges share a system, so its gauge and height are looked up only when try_emplace
        // reports a new name; later edges reuse the stored pair.
        auto [it, fresh] = per_system.try_emplace(sys);
        if (fresh) {
            const tracklib::SystemFile *s = c.lib.system(sys);
            it->second = {s ? s->gauge_mm : 16.5 / k, c.lib.height_mm(sys)};
        }
        gauge[i] = it->second.first;
        track_height[i] = it->second.second;
    }

    const double step = 10 / k, cell = 100 / k;
    std::vector<Sample> samples;
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> grid;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (!c.in_scope(i) || !c.rule.covers_class(e.track_class))
            continue;
        // Rounding up keeps the spacing at or below the step: with a step of 10 mm, a 95 mm edge
        // gets n = 10, which is 11 samples 9.5 mm apart. The lower bound of 1 avoids a division by
        // zero on an edge of no length.
        double n = std::max(1.0, std::ceil(e.length_mm / step));
        if (!std::isfinite(n))
            n = 1;
        // Bounds memory and time on an enormous edge, whose samples then lie further apart than
        // the step. It must come before the cast to an integer.
        n = std::min(n, 100000.0);
        for (std::size_t s = 0; s <= static_cast<std::size_t>(n); ++s) {
            double d = static_cast<double>(s) * e.length_mm / n;
            // The current size is the index the next push gives, so the cell entry has to be
            // written before the sample is appended.
            grid[cell_of(e.pose_at(d).pos, cell)].push_back(samples.size());
            samples.push_back(Sample{e.pose_at(d).pos, i, e.height_at(d)});
        }
    }
    // Leaving here skips the portals too, which loses nothing: a portal needs a covered edge in
    // scope, and such an edge gives at least two samples.
    if (samples.empty())
        return;

    std::vector<Obstacle> obstacles;
    for (const Building &b : l.buildings) {
        Obstacle o;
        if (!b.placeholder) {
            const tracklib::Kit *kit = tracklib::kits::find_kit(b.maker, b.part_no);
            // Kits not found in the catalogue, and ramps, piers and bridges, are no obstacles at
            // any distance.
            if (!kit || kit->category == "ramp" || kit->category == "pier" || kit->category == "bridge")
                continue;
            std::vector<Vec2> fp = kit->placed_footprint(b.pos.x, b.pos.y, b.heading, scale);
            if (fp.size() < 2)
                continue;
            double h = kit->scaled_size(scale)[2];
            o.name = fmt::format("{} {}", kit->name, kit->part_no);
            o.sides = closed_sides(fp);
            o.outline = fp;
            if (b.z) {
                o.bottom = *b.z;
                o.top = *b.z + h;
            }
            // A platform is low whatever its height; other kits must fit under the low zone's
            // height.
            o.low = kit->category == "platform" || h <= low_height;
        } else {
            o.outline = b.placeholder->outline(b.pos.x, b.pos.y, b.heading);
            o.sides = closed_sides(o.outline);
            o.name = b.placeholder->name.empty() ? "placeholder" : b.placeholder->name;
            if (b.z) {
                o.bottom = *b.z;
                o.top = *b.z + b.placeholder->height_mm;
            }
            o.low = b.placeholder->height_mm <= low_height;
        }
        obstacles.push_back(std::move(o));
    }
    add_walls(l, obstacles);
    for (const Signal &s : l.signals) {
        const Edge *e = c.edges.find(s.edge);
        if (!e)
            continue;
        double d = std::min(s.offset_mm, e->length_mm);
        Pose p = e->pose_at(d);
        double h = p.heading + (s.facing == Dir::BtoA ? 180.0 : 0.0);
        double side = (s.left ? -1.0 : 1.0) * 30 / k;
        Vec2 at = p.pos + dir(h + 90) * side;
        Obstacle o;
        o.name = "signal " + s.id;
        // A side of no length stands for a point. With no heights set, a signal is judged beside
        // track at any level, at full width.
        o.sides = {{at, at}};
        obstacles.push_back(std::move(o));
    }

    for (const Obstacle &o : obstacles) {
        if (o.sides.empty())
            continue;
        double lo_x = std::numeric_limits<double>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
        for (const auto &[a, b] : o.sides)
            for (Vec2 p : {a, b}) {
                // Coordinates that are not numbers are left out of the box. If an axis has none
                // left, its low end stays above its high end and the obstacle is dropped below.
                if (!std::isnan(p.x))
                    lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
                if (!std::isnan(p.y))
                    lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
            }
        if (!(lo_x <= hi_x) || !(lo_y <= hi_y))
            continue;
        double m = 60 / k + o.half_thickness;
        std::int64_t cx0 = cell_coord(lo_x - m, cell), cx1 = cell_coord(hi_x + m, cell);
        std::int64_t cy0 = cell_coord(lo_y - m, cell), cy1 = cell_coord(hi_y + m, cell);
        struct Candidate {
            double distance, required, margin;
            const Sample *sample;
        };
        std::optional<Candidate> best;
        auto visit = [&](const Sample &s) {
            double base = o.bottom.value_or(s.z);
            double rail = s.z + track_height[s.edge];
            bool low = o.low;
            if (!o.top) {
                // Starts at or above the clearance height over the rail, so trains pass
                // underneath.
                if (base >= rail + H)
                    return;
            } else {
                // What ends no more than 0.5 mm above the rail does not count, nor does what
                // begins above the clearance. With the rail at 100 mm, a top of 100.5 is ignored
                // and one of 101 is judged.
                if (*o.top <= rail + 0.5 || base >= rail + H)
                    return;
                low = low || *o.top <= rail + low_height;
            }
            double dist;
            // Track inside the outline has distance 0 even when it is far from every side, as in
            // the middle of a large building.
            if (!o.outline.empty() && o.outline.size() >= 3 && geom2::inside(o.outline, s.pos)) {
                dist = 0;
            } else {
                dist = std::numeric_limits<double>::infinity();
                for (const auto &[a, b] : o.sides)
                    dist = std::min(dist, geom2::segment_distance(s.pos, a, b));
                // Gives the distance to the wall's face; it turns negative for a sample within the
                // wall's thickness.
                dist -= o.half_thickness;
            }
            const Edge &e = l.edges[s.edge];
            // A value of the rule's own replaces the NEM half width and makes no difference
            // between low and high obstacles. The curve widening is added in both cases.
            double w = c.rule.nem || !c.rule.value ? nem::lineside_half_width(scale, gauge[s.edge], low) : *c.rule.value;
            double r = w + nem::curve_widening(scale, gauge[s.edge], edge_radius(e), c.group);
            // Written as a negation so that a distance or requirement that is not a number reports
            // nothing. With 50 mm required, 49.6 passes and 49.4 is reported.
            if (!(dist < r - kLengthTolerance))
                return;
            // The worst sample is the one furthest below its own requirement, not the nearest: 40
            // of 45 mm loses to 42 of 50 mm. On a tie the sample visited first stays.
            if (!best || dist - r < best->margin)
                best = Candidate{dist, r, dist - r, &s};
        };
        // Occupied cells only: a huge obstacle never walks empty plan.
        if (cx1 < cx0 || cy1 < cy0)
            continue;
        // Takes the cheaper walk: when the box spans more cells than are occupied, the occupied
        // ones are filtered instead of stepping through the box.
        if (cell_count(cx0, cx1) * cell_count(cy0, cy1) > static_cast<double>(grid.size())) {
            std::vector<std::size_t> hits;
            for (const auto &[cellkey, list] : grid)
                if (cellkey.first >= cx0 && cellkey.first <= cx1 && cellkey.second >= cy0 && cellkey.second <= cy1)
                    hits.insert(hits.end(), list.begin(), list.end());
            // A hash map has no fixed order, so the hits are sorted back into track order;
            // otherwise ties could name a different edge from run to run.
            std::sort(hits.begin(), hits.end());
            for (std::size_t h : hits)
                visit(samples[h]);
        } else {
            // Stepping stops at the last cell, never past it: that may be the
            // largest coordinate there is.
            for (std::int64_t x = cx0;; ++x) {
                for (std::int64_t y = cy0;; ++y) {
                    if (auto it = grid.find(Cell{x, y}); it != grid.end())
                        for (std::size_t h : it->second)
                            visit(samples[h]);
                    if (y == cy1)
                        break;
                }
                if (x == cx1)
                    break;
            }
        }
        if (!best)
            continue;
        const Edge &e = l.edges[best->sample->edge];
        // The clamp is for the report only; the ranking above used the negative distance.
        double value = std::max(0.0, best->distance);
        out.push_back(Violation{e.id, Vec3{best->sample->pos.x, best->sample->pos.y, e.height_at(0)}, value,
                                best->required,
                                fmt::format("{} {:.0f} mm from the track centre (least {:.0f} mm)", o.name, value,
                                            best->required)}
                          .with_key("drc-lineside", {{"what", text(o.name)},
                                                     {"mm", num(value, 0)},
                                                     {"min", num(best->required, 0)}}));
    }

    // Tunnel portals, judged by the tightest covered track through them.
    const auto ends = drc::edge_ends_by_node(l);
    for (const PortalPlacement &p : tunnel_portals(l)) {
        auto at = ends.find(p.node);
        if (at == ends.end())
            continue;
        // Straight track has an infinite radius, so any curve at the node wins over it; among
        // equal radii the first edge stays. If no edge at the node is covered, the portal is not
        // judged.
        std::optional<std::size_t> chosen;
        for (const auto &[i, end_b] : at->second) {
            if (!c.in_scope(i) || !c.rule.covers_class(l.edges[i].track_class))
                continue;
            if (!chosen || edge_radius(l.edges[i]) < edge_radius(l.edges[*chosen]))
                chosen = i;
        }
        if (!chosen)
            continue;
        const Edge &e = l.edges[*chosen];
        const double radius = edge_radius(e);
        // Half the opening needed, always for the full height and never the low zone, as a portal
        // wall rises past it.
        const double w =
            (c.rule.nem || !c.rule.value ? nem::lineside_half_width(scale, gauge[*chosen], false)
                                         : *c.rule.value) +
            nem::curve_widening(scale, gauge[*chosen], radius, c.group);
        const Vec3 where{p.pos.x, p.pos.y, p.z_mm};
        // Compares half widths but reports full ones: with w = 45 mm, an opening under 89 mm is
        // reported against 90 mm.
        if (0.5 * p.width_mm < w - kLengthTolerance)
            out.push_back(Violation{
                e.id, where, p.width_mm, 2 * w,
                fmt::format("tunnel portal {:.0f} mm wide (least {:.0f} mm)", p.width_mm, 2 * w)}
                              .with_key("drc-portal-width",
                                        {{"mm", num(p.width_mm, 0)}, {"min", num(2 * w, 0)}}));
        // The clearance counts from the rail and the portal's height from the track's base, so the
        // track height is added: 60 mm over 5 mm of track needs 65.
        const double need = H + track_height[*chosen];
        if (need - kLengthTolerance > p.height_mm)
            out.push_back(Violation{
                e.id, where, p.height_mm, need,
                fmt::format("tunnel portal {:.0f} mm high above the track's base (least {:.0f} mm)",
                            p.height_mm, need)}
                              .with_key("drc-portal-height",
                                        {{"mm", num(p.height_mm, 0)}, {"min", num(need, 0)}}));
    }
}

} // namespace cv::edit::drc
