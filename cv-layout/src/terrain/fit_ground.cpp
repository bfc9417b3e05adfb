/*
 * Reshapes a height field in place so that it meets the track. Track samples and tunnel portals
 * first leave per-node pins: the bed under open track, its lowest and highest heights, and a roof
 * over tunnels. Envelopes spread from these pins, with walls and portal faces as barriers, and
 * bound the ground between them. A last pass applies the limits at bridges, tunnels and portal
 * openings directly, so it has to follow the envelopes.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/portals.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "ground_build.hpp"

namespace cv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool positive_finite(double v) {
    return std::isfinite(v) && v > 0;
}

// The parameter range [s0, s1] of the line c + s·u, s in [lo, hi], that
// lies within the box; none when it misses.
std::optional<std::pair<double, double>> clip(Vec2 c, Vec2 u, double lo, double hi, Vec2 bmin,
                                              Vec2 bmax) {
    // Narrows [lo, hi] to the part inside one pair of box sides. A line parallel to them either
    // lies between them and changes nothing, or misses and empties the range through hi.
    auto axis = [&](double c0, double u0, double a, double b) {
        if (std::abs(u0) < 1e-300) {
            if (c0 < a || c0 > b)
                hi = -kInf;
            return;
        }
        double t0 = (a - c0) / u0, t1 = (b - c0) / u0;
        // A negative direction meets the far side first: c0 0, u0 -1 and sides 2 and 5 give -2 and
        // -5, which are swapped.
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0), hi = std::min(hi, t1);
    };
    axis(c.x, u.x, bmin.x, bmax.x);
    axis(c.y, u.y, bmin.y, bmax.y);
    if (!(lo <= hi))
        return std::nullopt;
    return std::pair{lo, hi};
}

} // namespace

void fit_ground_to_track(const Layout &l, HeightField &field) {
    std::size_t n = field.nx * field.ny;
    // The division check catches a product nx * ny that wrapped round and happens to match the
    // number of heights.
    if (n == 0 || field.heights.size() != n || !positive_finite(field.cell_mm) ||
        (field.ny != 0 && field.nx > n / field.ny))
        return;
    using namespace terrain;
    grid::Frame f = grid::frame_of(field);
    std::vector<double> &h = field.heights;
    double cell = f.cell_mm;
    double k = terrain_scale_factor(l);
    double rb = roadbed_half_mm(l);
    // The fallbacks match those of default_portal_size. At scale 87 they add up to 11 + 80, so a
    // tunnel sample at z asks for ground at z + 91 or higher.
    double th = l.terrain && l.terrain->track_height_mm ? *l.terrain->track_height_mm : 11.0;
    const auto &scale = l.settings.scale;
    double clear = l.settings.clearance_mm
                       ? *l.settings.clearance_mm
                       : 80.0 * 87.0 / (scale && positive_finite(*scale) ? *scale : 87.0);
    double deck = crossing_deck_mm(l);

    // Taken once from the incoming heights, so that holes in the ground stay holes whatever is
    // written to h later.
    std::vector<std::uint8_t> mask(n);
    for (std::size_t i = 0; i < n; ++i)
        mask[i] = std::isfinite(h[i]) ? 1 : 0;
    auto in_mask = [&](std::size_t i) { return mask[i] != 0; };
    auto each_near = [&](Vec2 p, double r, auto &&fn) {
        for_nodes_within(f, p.x, p.y, r, true, in_mask, fn);
    };

    auto samples = track_samples(l, sample_spacing(cell));
    std::vector<PortalPlacement> placements = tunnel_portals(l);
    std::vector<PortalFrame> portals = portal_frames(placements, k);

    // NaN and the infinities mean that no sample has touched the node. pins_of later drops such
    // entries by testing for finite values.
    std::vector<double> bed(n, kNaN), low(n, kInf), high(n, -kInf), roof(n, -kInf);
    bool any_bed = false;
    for (const auto &edge : samples)
        for (const TrackSample &s : edge) {
            if (s.kind != TrackSampleKind::open)
                continue;
            each_near({s.x, s.y}, rb, [&](std::size_t i) {
                Vec2 q = f.pos(i);
                // Skips nodes just behind a portal face, which belong to the hill. Open track
                // ending at the portal would otherwise pin them down to its bed.
                for (const PortalFrame &pf : portals) {
                    double a = pf.along(q);
                    if (-(rb + cell) <= a && a < 0 && std::abs(pf.lateral(q)) <= pf.ext)
                        return;
                }
                // Where tracks at 0 and 30 reach the same node, low is 0, high is 30 and the bed
                // takes the upper one, 30.
                low[i] = std::min(low[i], s.z);
                high[i] = std::max(high[i], s.z);
                bed[i] = std::isnan(bed[i]) ? s.z : std::max(bed[i], s.z);
                any_bed = true;
            });
        }

    std::vector<std::uint8_t> in_front(n, 0);
    std::vector<double> cover(n, 0.0);
    // Depth of the strip kept open in front of a portal: a half roadbed of 25 and a cell of 20
    // give 70.
    double approach = 2 * rb + cell;
    if (!portals.empty())
        for (std::size_t i = 0; i < n; ++i) {
            if (!mask[i])
                continue;
            Vec2 q = f.pos(i);
            std::optional<double> front_low;
            for (const PortalFrame &pf : portals) {
                double a = pf.along(q), lat = std::abs(pf.lateral(q));
                bool strip = a >= 0 && a <= approach;
                // Two widths are in use: the opening alone pulls the ground down to the portal's
                // height, while the full face width marks nodes that must get no roof.
                if (strip && lat <= pf.p->width_mm / 2)
                    front_low = front_low ? std::min(*front_low, pf.p->z_mm) : pf.p->z_mm;
                if (strip && lat <= pf.ext)
                    in_front[i] = 1;
                // The least of three ramps decides. With k = 1 the weight climbs from 0 at the
                // face to 1 at 75, holds to 350 and is back at 0 at 500. Sideways it starts to
                // fall 350 beyond the end of the face. Nodes behind the face get 0.
                double w = std::min({a / (75 * k), (500 * k - a) / (150 * k),
                                     (pf.ext + 500 * k - lat) / (150 * k)});
                cover[i] = std::max(cover[i], std::clamp(w, 0.0, 1.0));
            }
            if (front_low)
                low[i] = std::min(low[i], *front_low);
        }

    for (const auto &edge : samples)
        for (const TrackSample &s : edge)
            if (s.kind == TrackSampleKind::tunnel)
                each_near({s.x, s.y}, 2 * rb, [&](std::size_t i) {
                    // A roof pin in the strip before a portal would bury its opening.
                    if (!in_front[i])
                        roof[i] = std::max(roof[i], s.z + th + clear);
                });

    // A named object lets both branches of the conditional be lvalues, so the layout's terrain is
    // not copied.
    static const Terrain kNoTerrain;
    FlatTerrain flat = flattened(l.terrain ? *l.terrain : kNoTerrain);
    std::vector<Wall> walls = walls_with_wing_walls(l, flat.get());
    std::vector<std::pair<Vec2, Vec2>> barriers_mm;
    for (const Wall &w : walls)
        for (std::size_t m = 0; m + 1 < w.points.size(); ++m)
            barriers_mm.emplace_back(w.points[m], w.points[m + 1]);
    // A portal face is a barrier over its full width, like a wall segment.
    for (const PortalFrame &pf : portals)
        barriers_mm.emplace_back(pf.p->pos - pf.lat * pf.ext, pf.p->pos + pf.lat * pf.ext);

    // The grid's box grown by a cell: points beyond it find no node.
    Vec2 gmin = f.origin - Vec2{cell, cell};
    Vec2 gmax = f.pos(f.nx - 1, f.ny - 1) + Vec2{cell, cell};
    // Pins the ground behind each portal face above the top of the portal, by walking a row of
    // points one cell behind the face.
    for (const PortalFrame &pf : portals) {
        const PortalPlacement &p = *pf.p;
        double top = p.z_mm + p.height_mm + 20 * k;
        // Makes the points half a cell apart: a face reaching 100 to each side with cell 20 takes
        // 20 steps of 10.
        double m = std::max(std::ceil(4 * pf.ext / cell), 1.0);
        if (!std::isfinite(m))
            continue;
        Vec2 centre = p.pos - pf.dir * cell;
        // Only the points of the face that can reach a node are visited.
        double j0 = 0, j1 = m;
        if (pf.ext > 0) {
            auto span = clip(centre, pf.lat, -pf.ext, pf.ext, gmin, gmax);
            if (!span)
                continue;
            // Turns a distance along the face into a step number, the inverse of the formula for q
            // below: with 20 steps and a reach of 100, -100 is step 0, 50 is step 15 and 100 is
            // step 20. Rounding outwards keeps the points at the edge of the grid.
            j0 = std::max(std::floor((span->first / pf.ext + 1) * m / 2), 0.0);
            j1 = std::min(std::ceil((span->second / pf.ext + 1) * m / 2), m);
        }
        // The clipped span holds a few points per cell of the grid; the
        // count also stays bounded where doubles no longer step by one.
        if (!(j1 >= j0))
            continue;
        double steps = std::min(j1 - j0, 4.0 * static_cast<double>(f.nx + f.ny) + 8);
        for (std::size_t s = 0; !(static_cast<double>(s) > steps); ++s) {
            double j = j0 + static_cast<double>(s);
            Vec2 q = centre + pf.lat * (pf.ext * (2 * j / m - 1));
            each_near(q, cell, [&](std::size_t i) {
                // The circle round a point can reach past the face, and nodes on the front side
                // must stay free of the roof.
                if (pf.along(f.pos(i)) < 0)
                    roof[i] = std::max(roof[i], top);
            });
        }
    }

    bool any_roof = std::any_of(roof.begin(), roof.end(), [](double v) { return std::isfinite(v); });
    // Without a bed or a roof there is nothing to spread, and the heights go on to the last pass
    // as they are.
    if (any_bed || any_roof) {
        std::vector<std::uint8_t> wall_x(n, 0), wall_y(n, 0);
        std::vector<Barrier> bars;
        for (const auto &[a, b] : barriers_mm) {
            Vec2 ga = f.to_grid(a), gb = f.to_grid(b);
            // Limited to the grid while still doubles, because converting a negative or oversized
            // value to size_t is undefined. A barrier that misses the grid ends with c0 > c1 or r0
            // > r1 and marks no crossings, yet still joins bars.
            double c0 = std::max(std::floor(std::min(ga.x, gb.x)) - 1, 0.0);
            double c1 = std::min(std::ceil(std::max(ga.x, gb.x)) + 1, static_cast<double>(f.nx - 1));
            double r0 = std::max(std::floor(std::min(ga.y, gb.y)) - 1, 0.0);
            double r1 = std::min(std::ceil(std::max(ga.y, gb.y)) + 1, static_cast<double>(f.ny - 1));
            if (c0 <= c1 && r0 <= r1)
                mark_crossings(f, wall_x, wall_y, a, b, static_cast<std::size_t>(c0),
                               static_cast<std::size_t>(c1), static_cast<std::size_t>(r0),
                               static_cast<std::size_t>(r1));
            bars.push_back(make_barrier(ga, gb));
        }
        std::vector<FeatureSegment> segs;
        for (const auto &edge : samples)
            for (std::size_t s = 0; s + 1 < edge.size(); ++s) {
                const TrackSample &a = edge[s], &b = edge[s + 1];
                // Both ends must be open track, so no segment runs into a tunnel or onto a bridge.
                // Positions and half width are in grid units here, heights stay in mm.
                if (a.kind == TrackSampleKind::open && b.kind == TrackSampleKind::open)
                    segs.push_back({f.to_grid({a.x, a.y}), f.to_grid({b.x, b.y}), a.z, b.z,
                                    rb / cell});
            }
        EnvelopeSetup setup{&f, &mask, &wall_x, &wall_y, &segs, &bars};
        auto pins_of = [&](const std::vector<double> &v) {
            std::vector<std::optional<double>> p(n);
            for (std::size_t i = 0; i < n; ++i)
                if (std::isfinite(v[i]))
                    p[i] = v[i];
            return p;
        };
        std::vector<double> side(n, 1.5 * cell);
        // The lowest track heights give the upper bound for the ground and the highest ones the
        // lower bound, so a node near two tracks is held by both.
        auto up_pins = pins_of(low);
        auto up = propagate_envelope(setup, up_pins, match_soft_pins(f, up_pins, segs), true, side);
        auto lo_pins = pins_of(high);
        auto lo = propagate_envelope(setup, lo_pins, match_soft_pins(f, lo_pins, segs), false, side);
        auto roof_pins = pins_of(roof);
        std::vector<double> hill(n);
        // Goes from 0.85 to 1.5 cells as cover goes from 0 to 1: cover 0.5 and cell 20 give 23.5.
        // NaN marks the strip before a portal.
        for (std::size_t i = 0; i < n; ++i)
            hill[i] = in_front[i] ? kNaN : (0.85 + 0.65 * cover[i]) * cell;
        std::vector<std::optional<std::size_t>> no_match(n);
        auto v = propagate_envelope(setup, roof_pins, no_match, false, hill);
        for (std::size_t i = 0; i < n; ++i) {
            if (!mask[i])
                continue;
            // Nodes on the bed take its height exactly and skip the bounds.
            if (!std::isnan(bed[i])) {
                h[i] = bed[i];
                continue;
            }
            // A NaN from the roof envelope means no roof applies here, leaving the track's lower
            // bound alone.
            double lower = std::isnan(v[i]) ? lo[i] : std::max(lo[i], v[i]);
            double upper = up[i];
            // std::clamp is undefined when the bounds are reversed, so conflicting ones meet
            // halfway: lower 40 and upper 20 give 30. With bounds 10 and 20, ground at 35 drops to
            // 20.
            h[i] = lower > upper ? (lower + upper) / 2 : std::clamp(h[i], lower, upper);
        }
    }

    // This pass also moves nodes that were set to a bed, so ground under a bridge drops even where
    // another track pinned it. Samples are handled in order, so where a bridge and a tunnel reach
    // the same node, the later one has the last word.
    for (const auto &edge : samples)
        for (const TrackSample &s : edge) {
            if (s.kind == TrackSampleKind::bridge)
                each_near({s.x, s.y}, rb, [&](std::size_t i) { h[i] = std::min(h[i], s.z - deck); });
            else if (s.kind == TrackSampleKind::tunnel)
                each_near({s.x, s.y}, 2 * rb, [&](std::size_t i) {
                    if (!in_front[i])
                        h[i] = std::max(h[i], s.z + th + clear);
                });
        }
    // Comes last so that the openings end up clear whatever the steps before raised there.
    for (const PortalFrame &pf : portals) {
        const PortalPlacement &p = *pf.p;
        double half = p.width_mm / 2;
        Vec2 mid = p.pos + pf.dir * (approach / 2);
        // The circle is the smallest round the strip's rectangle, about 49.5 for a width and depth
        // of 70. The test inside cuts it back to the rectangle, and the ground is only ever
        // lowered.
        each_near(mid, std::hypot(half, approach / 2), [&](std::size_t i) {
            Vec2 q = f.pos(i);
            double a = pf.along(q);
            if (a >= 0 && a <= approach && std::abs(pf.lateral(q)) <= half)
                h[i] = std::min(h[i], p.z_mm);
        });
    }
}

} // namespace cv
