/*
 * Builds the ground height field of a layout from its boards and terrain features. ground_box
 * picks extent and cell size, prepare_terrain flattens the terrain, and build_ground passes one
 * shared GroundGrid through a fixed sequence of pinning, filling and fitting steps before moving
 * its values into a HeightField. ground_heights then adds the stored sculpt, if there is one, and
 * refits. The steps communicate through the grid's base, value and fixed arrays, so their order is
 * part of the result.
 */
#include "ground_build.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/base/saturate.hpp"
#include "cv/layout/file/size_checks.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "cv/layout/terrain/ray_cast.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "ground_pins.hpp"

namespace cv {

namespace terrain {

namespace {

bool positive_finite(double v) {
    return std::isfinite(v) && v > 0;
}

// Nodes along one axis: ceil(extent / cell) + 1, at least 2; a negative or
// NaN quotient counts as 0.
double nodes_along(double extent, double cell) {
    // An extent of 95 with cell 10 gives ceil(9.5) + 1 = 11 nodes, enough to reach the far edge.
    // The count stays a double so that huge extents can be compared with the limit before any
    // integer cast.
    double q = std::ceil(extent / cell);
    if (!(q > 0))
        q = 0;
    return std::max(q + 1, 2.0);
}

void board_base(const Layout &l, GroundGrid &g) {
    for (const Board &b : l.boards) {
        if (b.outline.size() < 3)
            continue;
        for_nodes_inside(g.f, b.outline, [&](std::size_t n) {
            // Only nodes still NaN are written, so where boards overlap the earliest one in the
            // list sets the height.
            if (std::isnan(g.base[n]))
                g.base[n] = b.z_mm;
        });
    }
    // Overwrites all working heights, so this has to run before anything is pinned.
    g.value = g.base;
}

void board_edge_pins(const Layout &l, GroundGrid &g) {
    const grid::Frame &f = g.f;
    for (std::size_t n = 0; n < f.size(); ++n) {
        if (!g.ground(n))
            continue;
        std::size_t i = n % f.nx, j = n / f.nx;
        // The border tests come first: they keep n - 1 and n + 1 in the same row and the n ± nx
        // lookups inside the grid.
        bool interior = i != 0 && i + 1 != f.nx && j != 0 && j + 1 != f.ny && g.ground(n - 1) &&
                        g.ground(n + 1) && g.ground(n - f.nx) && g.ground(n + f.nx);
        if (interior)
            continue;
        Vec2 p = f.pos(i, j);
        // An edge node stays unpinned if at least one board contains it and reports its edge free
        // there.
        bool free = std::any_of(l.boards.begin(), l.boards.end(), [&](const Board &b) {
            return outline_contains(b.outline, p) && board_free_at(b, p);
        });
        if (free)
            continue;
        g.fixed[n] = g.edge_pinned[n] = 1;
        // Without an edge height the node is still fixed, at its board's base height.
        if (auto h = board_edge_height_at(l, p))
            g.value[n] = *h;
    }
}

// Gives each node a weight from 0 at fixed ground to 1 at a distance of reach or more. Distances
// come from two sweeps, forward and then backward, with step cost c to side neighbours and c *
// sqrt(2) to diagonal ones. Both sweeps are needed, since each passes distance on only from nodes
// it has already visited.
void sculpt_weights(const BuildInput &in, const GroundGrid &g, std::vector<float> &out) {
    const grid::Frame &f = g.f;
    std::size_t nx = f.nx, ny = f.ny;
    double c = f.cell_mm, cd = c * std::sqrt(2.0);
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<double> d(f.size(), inf);
    for (std::size_t n = 0; n < d.size(); ++n)
        if (g.fixed[n] && g.ground(n))
            d[n] = 0;
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            double &v = d[i + j * nx];
            if (i > 0)
                v = std::min(v, d[i - 1 + j * nx] + c);
            if (j > 0) {
                v = std::min(v, d[i + (j - 1) * nx] + c);
                if (i > 0)
                    v = std::min(v, d[i - 1 + (j - 1) * nx] + cd);
                if (i + 1 < nx)
                    v = std::min(v, d[i + 1 + (j - 1) * nx] + cd);
            }
        }
    for (std::size_t j = ny; j-- > 0;)
        for (std::size_t i = nx; i-- > 0;) {
            double &v = d[i + j * nx];
            if (i + 1 < nx)
                v = std::min(v, d[i + 1 + j * nx] + c);
            if (j + 1 < ny) {
                v = std::min(v, d[i + (j + 1) * nx] + c);
                if (i + 1 < nx)
                    v = std::min(v, d[i + 1 + (j + 1) * nx] + cd);
                if (i > 0)
                    v = std::min(v, d[i - 1 + (j + 1) * nx] + cd);
            }
        }
    double reach = std::max(40.0 * in.k, 2.0 * c);
    // Written as a negated test so that NaN also lands on the small positive floor, which keeps
    // the division below defined.
    if (!(reach > 1e-9))
        reach = 1e-9;
    out.resize(d.size());
    for (std::size_t n = 0; n < d.size(); ++n) {
        // With k = 1 and c = 10, reach is 40; a node 20 mm away has s = 0.5 and weight 0.25 * 2 =
        // 0.5. If nothing is fixed, the distance stays infinite and clamps to weight 1.
        double s = std::clamp(d[n] / reach, 0.0, 1.0);
        out[n] = static_cast<float>(s * s * (3 - 2 * s));
    }
}

} // namespace

// Expects a positive cell, which build_ground checks beforehand; doubling zero would never end the
// loop.
double fitted_cell(double width, double height, double cell) {
    // A long, thin board could ask for more nodes than a grid may hold.
    while (nodes_along(width, cell) * nodes_along(height, cell) >
           static_cast<double>(kMaxGroundCells))
        cell *= 2;
    return cell;
}

std::optional<GroundBox> ground_box(const Layout &l) {
    bool any = false;
    GroundBox g;
    for (const Board &b : l.boards)
        for (const Vec2 &p : b.outline) {
            // Non-finite corners are ignored, and the box starts from the first finite one rather
            // than from the origin.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            if (!any) {
                g.box = {p.x, p.y, p.x, p.y};
                any = true;
                continue;
            }
            g.box.min_x = std::min(g.box.min_x, p.x), g.box.max_x = std::max(g.box.max_x, p.x);
            g.box.min_y = std::min(g.box.min_y, p.y), g.box.max_y = std::max(g.box.max_y, p.y);
        }
    if (!any)
        return std::nullopt;
    const Box &b = g.box;
    double k = terrain_scale_factor(l);
    double c = ground_cell_mm(l).first;
    double c1 = std::clamp(c, 5.0, 200.0 * std::max(k, 1.0));
    double c2 = std::min(c1, 10.0 * k);
    // The last bound coarsens the cell on large layouts to hold the grid near a million nodes:
    // with k = 1, a 20000 by 20000 mm box raises the cell from at most 10 to about 20 mm. The + 1
    // keeps the area above zero for a box without width or height.
    g.cell = std::max(c2, std::sqrt((b.max_x - b.min_x + 1) * (b.max_y - b.min_y + 1) / 1e6));
    return g;
}

double sample_spacing(double cell_mm) {
    return std::max(cell_mm / 2, kMinSampleSpacingMm);
}

bool usable_profile(const Profile &p) {
    return p.points.size() >= 2 && !p.heights.empty();
}

std::vector<PortalFrame> portal_frames(const std::vector<PortalPlacement> &placements, double k) {
    std::vector<PortalFrame> out;
    out.reserve(placements.size());
    for (const PortalPlacement &p : placements) {
        PortalFrame f;
        // Points into the caller's vector, so placements must outlive the frames and must not be
        // resized meanwhile.
        f.p = &p;
        f.dir = dir(p.heading);
        f.lat = dir(p.heading + 90.0);
        // A missing or NaN cliff becomes 0, because std::max would return a NaN first argument.
        // With width 60 and k = 1, ext is then 30 + 35 = 65.
        double cliff = p.cliff_mm && !std::isnan(*p.cliff_mm) ? *p.cliff_mm : 0.0;
        f.ext = std::max(cliff, p.width_mm / 2 + 35.0 * k);
        out.push_back(f);
    }
    return out;
}

PreparedTerrain prepare_terrain(const Layout &l) {
    static const Terrain kEmpty;
    const Terrain &own = l.terrain ? *l.terrain : kEmpty;
    FlatTerrain flat = flattened(own);
    PreparedTerrain p;
    p.terrain = flat.get();
    // cuts[w][e] holds the flattener's answer for edge e of water outline w, so it must stay in
    // step with the flattened waters.
    p.cuts.resize(p.terrain.waters.size());
    for (std::size_t w = 0; w < p.cuts.size(); ++w)
        for (std::size_t e = 0; e < p.terrain.waters[w].outline.size(); ++e)
            p.cuts[w].push_back(flat.cut(w, e));
    // Wing walls join the terrain's own walls, so later steps find both in one list.
    std::vector<Wall> wings = portal_wing_walls(l);
    p.terrain.walls.insert(p.terrain.walls.end(), std::make_move_iterator(wings.begin()),
                           std::make_move_iterator(wings.end()));
    return p;
}

std::optional<HeightField> build_ground(const Layout &l, const PreparedTerrain &t, double min_x,
                                        double min_y, double max_x, double max_y, double cell) {
    // The differences are tested too, since two finite ends far enough apart can overflow to
    // infinity.
    if (!positive_finite(cell) || !std::isfinite(min_x) || !std::isfinite(min_y) ||
        !std::isfinite(max_x) || !std::isfinite(max_y) || !std::isfinite(max_x - min_x) ||
        !std::isfinite(max_y - min_y))
        return std::nullopt;
    // The cell may grow here; everything below must use the new value, and the node counts now fit
    // the grid limit.
    cell = fitted_cell(max_x - min_x, max_y - min_y, cell);
    const double nx = nodes_along(max_x - min_x, cell), ny = nodes_along(max_y - min_y, cell);
    BuildInput in;
    in.layout = &l;
    in.terrain = &t;
    in.box = {min_x, min_y, max_x, max_y};
    in.k = terrain_scale_factor(l);
    in.rb = roadbed_half_mm(l);
    in.profile_mode = std::any_of(t.terrain.profiles.begin(), t.terrain.profiles.end(),
                                  [](const Profile &p) { return usable_profile(p); });

    GroundGrid g(grid::Frame{{min_x, min_y}, cell, static_cast<std::size_t>(nx),
                             static_cast<std::size_t>(ny)});
    board_base(l, g);
    board_edge_pins(l, g);

    pin_profiles(in, g);
    pin_waters(in, g);
    pin_walls(in, g);

    // Kept as a local because the portal frames point into it until fit_features is done.
    std::vector<PortalPlacement> placements = tunnel_portals(l);
    std::vector<PortalFrame> portals = portal_frames(placements, in.k);
    pin_open_track(in, g, portals);
    std::vector<RoadPath> roads;
    std::vector<BridgePoint> bridges;
    pin_roads(in, g, roads, bridges);
    pin_squares(in, g);
    pin_portals(in, g, portals);

    HeightField out;
    // Taken before the contours are pinned, so nodes fixed by contours do not lower the sculpt
    // weights around them.
    sculpt_weights(in, g, out.sculpt_weights);

    pin_contours(in, g);
    fill_free_ground(in, g);
    if (in.profile_mode)
        fit_features(in, g, portals, roads);

    // Runs after filling and fitting so those steps cannot undo it. It only lowers ground: for b.z
    // = 100 the limit is 94, so 97 drops to 94 while 90 stays.
    for (const BridgePoint &b : bridges)
        for_nodes_within(
            g.f, b.pos.x, b.pos.y, b.half_width, false, [&](std::size_t n) { return g.ground(n); },
            [&](std::size_t n) { g.value[n] = std::min(g.value[n], b.z - 6.0); });

    out.heights = std::move(g.value);
    // NaN marks nodes off the boards in the finished field.
    for (std::size_t n = 0; n < out.heights.size(); ++n)
        if (!g.ground(n))
            out.heights[n] = std::numeric_limits<double>::quiet_NaN();
    out.origin = g.f.origin;
    out.cell_mm = g.f.cell_mm;
    out.nx = g.f.nx;
    out.ny = g.f.ny;
    // Needs the heights and the frame fields above, as it works on the finished field.
    fit_ground_to_track(l, out);
    return out;
}

} // namespace terrain

std::optional<HeightField> unsculpted_ground(const Layout &l) {
    const std::optional<terrain::GroundBox> g = terrain::ground_box(l);
    if (!g)
        return std::nullopt;
    terrain::PreparedTerrain t = terrain::prepare_terrain(l);
    const terrain::Box &b = g->box;
    return terrain::build_ground(l, t, b.min_x, b.min_y, b.max_x, b.max_y, g->cell);
}

std::optional<HeightField> ground_heights(const Layout &l) {
    auto f = unsculpted_ground(l);
    if (!f)
        return f;
    // The sculpt is added to ground already fitted to the track, so the fit has to be repeated
    // afterwards. Without a sculpt, the field is returned as built.
    if (l.terrain && l.terrain->sculpt) {
        f->add_sculpt(*l.terrain->sculpt);
        refit_ground(l, *f);
    }
    return f;
}

// Adjusts the field in place, track first, so roads and squares are levelled against ground that
// already fits the track.
void refit_ground(const Layout &l, HeightField &f) {
    fit_ground_to_track(l, f);
    level_roads_and_squares(l, f);
}

double crossing_deck_mm(const Layout &l) {
    return l.settings.effective_construction().crossing_deck_mm;
}

} // namespace cv
