/*
 * Fits profile-shaped ground back to the features laid on it. Walls and portal faces become
 * barriers and the features become segments, both in node units, with heights in mm. From the soft
 * pins that `fill_free_ground` leaves in profile mode, an upper and a lower envelope spread over
 * the grid, and heights are clamped between them. The portals are covered last, so that clamping
 * and smoothing cannot undo it.
 */
#include <algorithm>
#include <cmath>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "ground_build.hpp"

namespace cv::terrain {

namespace {

void push_track_segments(const Layout &l, const grid::Frame &f, double rb,
                         std::vector<FeatureSegment> &segs) {
    for (const auto &edge : track_samples(l, sample_spacing(f.cell_mm)))
        for (std::size_t s = 0; s + 1 < edge.size(); ++s) {
            const TrackSample &a = edge[s], &b = edge[s + 1];
            if (a.kind == TrackSampleKind::open && b.kind == TrackSampleKind::open)
                segs.push_back({f.to_grid({a.x, a.y}), f.to_grid({b.x, b.y}), a.z, b.z,
                                rb / f.cell_mm});
        }
}

void envelopes(const BuildInput &in, GroundGrid &g, const std::vector<PortalFrame> &portals,
               const std::vector<RoadPath> &roads) {
    const grid::Frame &f = g.f;
    const Terrain &t = in.terrain->terrain;
    std::size_t n = f.size();
    std::vector<Barrier> bars;
    for (const Wall &w : t.walls)
        for (std::size_t k = 0; k + 1 < w.points.size(); ++k)
            bars.push_back(make_barrier(f.to_grid(w.points[k]), f.to_grid(w.points[k + 1])));
    // The face bars the way over its full width, `ext` to either side, so that the level in front
    // does not slope straight back through it.
    for (const PortalFrame &p : portals)
        bars.push_back(make_barrier(f.to_grid(p.p->pos + p.lat * p.ext),
                                    f.to_grid(p.p->pos - p.lat * p.ext)));

    std::vector<FeatureSegment> segs;
    push_track_segments(*in.layout, f, in.rb, segs);
    for (const RoadPath &r : roads)
        for (std::size_t k = 0; k + 1 < r.points.size(); ++k) {
            const RoadPathPoint &a = r.points[k], &b = r.points[k + 1];
            if (!a.on_bridge && !b.on_bridge)
                segs.push_back({f.to_grid({a.x, a.y}), f.to_grid({b.x, b.y}), a.z, b.z,
                                r.half_width / f.cell_mm});
        }
    for (const Square &s : t.squares)
        if (s.outline.size() >= 3)
            grid::push_ring_segments(f, s.outline, s.level_mm, segs);
    for (const Contour &c : t.contours)
        if (c.flat && contour_closed(c))
            grid::push_ring_segments(f, c.points, c.height_mm, segs);
    for (const Water &w : t.waters)
        if (w.outline.size() >= 3)
            grid::push_ring_segments(f, w.outline, w.level_mm, segs);
    // In front of each portal lies a U of three level segments: out from one side, across, and
    // back to the other. The face closes the fourth side as a barrier. A cell of 20 and a half
    // width of 15 make it 50 mm long.
    double len = f.cell_mm + 2 * in.rb;
    for (const PortalFrame &p : portals) {
        double half = p.p->width_mm / 2;
        Vec2 c1 = p.p->pos + p.lat * half, c2 = c1 + p.dir * len;
        Vec2 c4 = p.p->pos - p.lat * half, c3 = c4 + p.dir * len;
        double z = p.p->z_mm;
        for (auto [a, b] : {std::pair{c1, c2}, std::pair{c2, c3}, std::pair{c3, c4}})
            segs.push_back({f.to_grid(a), f.to_grid(b), z, z, 0});
    }

    std::vector<std::uint8_t> finite(n);
    for (std::size_t i = 0; i < n; ++i)
        finite[i] = std::isfinite(g.value[i]) ? 1 : 0;
    auto matches = match_soft_pins(f, g.soft, segs);
    EnvelopeSetup setup{&f, &finite, &g.wall_x, &g.wall_y, &segs, &bars};
    // Distances are counted in nodes, so this is 1.5 mm per mm: 30 mm a node at a cell of 20.
    std::vector<double> slope(n, 1.5 * f.cell_mm);
    std::vector<double> up = propagate_envelope(setup, g.soft, matches, true, slope);
    std::vector<double> lo = propagate_envelope(setup, g.soft, matches, false, slope);

    std::vector<std::uint8_t> changed(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!finite[i])
            continue;
        if (g.soft[i]) {
            g.value[i] = *g.soft[i];
            continue;
        }
        double before = g.value[i];
        // Without a pin in reach the bounds are infinite and the height stays. Where features
        // stand too close for the slope the bounds swap, which clamp does not allow: between pins
        // of 0 and 100 two nodes apart, at 30 a node, the upper is 30 and the lower 70, and the
        // node takes 50.
        g.value[i] = lo[i] > up[i] ? (lo[i] + up[i]) / 2 : std::clamp(g.value[i], lo[i], up[i]);
        changed[i] = g.value[i] != before ? 1 : 0;
    }
    for (int pass = 0; pass < 3; ++pass)
        smooth_pass(f, g.wall_x, g.wall_y, finite, g.value, [&](std::size_t i) { return changed[i] != 0; });
}

void portal_cover(const BuildInput &in, GroundGrid &g, const std::vector<PortalFrame> &portals) {
    const grid::Frame &f = g.f;
    for (const PortalFrame &pf : portals) {
        const PortalPlacement &p = *pf.p;
        double top = p.z_mm + p.height_mm + 20.0 * in.k;
        for_nodes_within(
            f, p.pos.x, p.pos.y, pf.ext + 500.0 * in.k, false,
            [&](std::size_t i) { return g.ground(i); },
            [&](std::size_t i) {
                Vec2 q = f.pos(i);
                double a = pf.along(q);
                if (!(a < 0) || g.profile_pinned[i])
                    return;
                // `e` is how far the node lies sideways beyond the face, 0 straight behind it. The
                // allowed height climbs 0.85 mm per mm: 100 mm straight behind, 85 above the top.
                double e = std::max(std::abs(pf.lateral(q)) - pf.ext, 0.0);
                double bound = top + 0.85 * std::sqrt(a * a + e * e);
                if (!std::isnan(bound))
                    g.value[i] = std::min(g.value[i], bound);
                // The first cell behind the face is also lifted to the top, so that the hill
                // closes over it. The bound is never below the top, so the two limits cannot
                // conflict.
                if (e == 0 && -a <= f.cell_mm)
                    g.value[i] = std::max(g.value[i], top);
            });
    }
}

} // namespace

void fit_features(const BuildInput &in, GroundGrid &g, const std::vector<PortalFrame> &portals,
                  const std::vector<RoadPath> &roads) {
    // Without a soft pin both envelopes would stay infinite and move nothing.
    if (std::any_of(g.soft.begin(), g.soft.end(), [](const auto &s) { return s.has_value(); }))
        envelopes(in, g, portals, roads);
    portal_cover(in, g, portals);
}

} // namespace cv::terrain
