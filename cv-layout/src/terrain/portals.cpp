/*
 * Places tunnel portals and works out the walls beside them. tunnel_portals puts one at a node
 * where a tunnel edge meets an open one, applies the stored record for that node, then merges
 * portals paired through `with`. portal_wing_walls turns the result into rock walls reaching out
 * to the cliff, and walls_with_wing_walls appends those to the terrain's own. wall_face_heights
 * works on one wall and finds its low and high side at each point.
 */
#include "cv/layout/terrain/portals.hpp"

#include <algorithm>
#include <cmath>

#include "cv/layout/file/node_blend.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"

namespace cv {

namespace terrain {

// Measures from the chosen end, with the heading leading into the edge. On a 500 mm edge, 120 from
// B reads the pose at 380 and turns it by 180. `edge` must be a valid index.
EdgePoint edge_pose_from_end(const std::vector<Edge> &edges, std::size_t edge, bool from_b,
                             double distance) {
    const Edge &e = edges[edge];
    double len = std::max(e.length_mm, 0.0);
    double d = std::clamp(distance, 0.0, len);
    // clamp passes NaN through, so it is caught here.
    if (std::isnan(d))
        d = 0;
    double t = from_b ? len - d : d;
    Pose p = e.pose_at(t);
    return {p.pos, from_b ? p.heading + 180.0 : p.heading, e.height_at(t)};
}

} // namespace terrain

std::vector<PortalPlacement> tunnel_portals(const Layout &l) {
    auto [width, height] = default_portal_size(l);
    WallStyle style =
        l.terrain && l.terrain->portal_style ? *l.terrain->portal_style : WallStyle::natural_stone;
    std::vector<PortalPlacement> out;
    for (const auto &[node, ends] : edge_ends_by_node(l, &Edge::tunnel)) {
        const std::pair<std::size_t, End> *open = nullptr, *tunnel = nullptr;
        for (const auto &e : ends) {
            bool t = l.edges[e.first].tunnel;
            if (!t && !open)
                open = &e;
            if (t && !tunnel)
                tunnel = &e;
        }
        if (!open || !tunnel)
            continue;
        const Portal *rec = nullptr;
        if (l.terrain)
            for (const Portal &p : l.terrain->portals)
                if (p.node == node) {
                    rec = &p;
                    break;
                }
        PortalPlacement pp;
        pp.node = std::string(node);
        pp.shift_mm = rec ? rec->shift_mm : 0.0;
        terrain::EdgePoint at;
        // A shift of 0 or more moves out along the open edge, a negative one into the tunnel.
        // There the pose heads inwards and is turned, so the portal faces out of the tunnel either
        // way.
        if (pp.shift_mm >= 0 || std::isnan(pp.shift_mm)) {
            at = terrain::edge_pose_from_end(l.edges, open->first, open->second == End::B,
                                             pp.shift_mm);
        } else {
            at = terrain::edge_pose_from_end(l.edges, tunnel->first, tunnel->second == End::B,
                                             -pp.shift_mm);
            at.heading += 180.0;
        }
        pp.pos = at.pos;
        double h = std::fmod(at.heading, 360.0);
        pp.heading = h < 0 ? h + 360.0 : h;
        pp.z_mm = at.z;
        pp.width_mm = rec && rec->width_mm ? *rec->width_mm : width;
        pp.height_mm = rec && rec->height_mm ? *rec->height_mm : height;
        pp.style = rec && rec->style ? *rec->style : style;
        if (rec && rec->cliff_mm && *rec->cliff_mm > 0)
            pp.cliff_mm = rec->cliff_mm;
        if (rec)
            pp.with = rec->with;
        out.push_back(std::move(pp));
    }
    // Pairing waits for the full list, as a partner may come later in it. A partner must have no
    // `with` of its own: if two name each other, the first finds none and is reset, and the second
    // then absorbs it.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!out[i].with)
            continue;
        auto partner = std::find_if(out.begin(), out.end(), [&](const PortalPlacement &p) {
            return p.node == *out[i].with && !p.with;
        });
        if (partner == out.end()) {
            out[i].with.reset();
            continue;
        }
        // Copied because erase destroys the partner. If it stood before i, the current portal
        // moves down one place and i must follow.
        PortalPlacement other = *partner;
        auto k = static_cast<std::size_t>(partner - out.begin());
        out.erase(partner);
        if (k < i)
            --i;
        PortalPlacement &cur = out[i];
        double a = deg_to_rad(cur.heading + 90.0);
        // The distance between the centres across the track. Two 60 mm portals 50 apart become 110
        // wide, and heights from 0 to 80 and 10 to 90 become one from 0 to 90.
        double lateral = std::abs((other.pos.x - cur.pos.x) * std::cos(a) +
                                  (other.pos.y - cur.pos.y) * std::sin(a));
        double top = std::max(cur.z_mm + cur.height_mm, other.z_mm + other.height_mm);
        cur.pos = (cur.pos + other.pos) * 0.5;
        cur.width_mm = (cur.width_mm + other.width_mm) / 2.0 + lateral;
        cur.z_mm = std::min(cur.z_mm, other.z_mm);
        cur.height_mm = top - cur.z_mm;
    }
    return out;
}

std::vector<Wall> portal_wing_walls(const Layout &l) {
    std::vector<Wall> out;
    double margin = 35.0 * terrain_scale_factor(l);
    for (const PortalPlacement &p : tunnel_portals(l)) {
        if (!p.cliff_mm)
            continue;
        // Both lengths run from the portal's centre. With width 60 and a scale factor of 1, d is
        // 65, so a cliff of 200 gives a wall from 65 to 200 on either side. Wings of 1 mm or less
        // are dropped, as is NaN.
        double c = *p.cliff_mm, d = p.width_mm / 2.0 + margin;
        if (!(c > 1 + d))
            continue;
        Vec2 u = dir(p.heading - 90.0);
        for (auto [from, to] : {std::pair{-c, -d}, std::pair{d, c}}) {
            Wall w;
            w.points = {p.pos + u * from, p.pos + u * to};
            w.style = WallStyle::rock;
            out.push_back(std::move(w));
        }
    }
    return out;
}

std::vector<WallFace> wall_face_heights(const Layout &l, const Wall &w, const HeightField *ground) {
    std::vector<WallFace> out;
    const std::vector<Vec2> &p = w.points;
    std::size_t n = p.size();
    // Half the thickness plus one grid cell, so that the ground is read beside the wall and not
    // under it.
    double reach = wall_thickness_mm(l, w) / 2 + (ground ? ground->cell_mm : 10.0);
    std::vector<double> along = geom::cumulative_lengths(p);
    // Sources in order of rank: the point list along the wall, held level beyond its ends, then
    // the fixed height, the ground, and 0.
    auto side = [&](const std::vector<ProfilePoint> &list, const std::optional<double> &fixed, Vec2 at,
                    double d) {
        if (auto h = terrain::interpolate_points(list, d, true))
            return *h;
        if (fixed)
            return *fixed;
        if (ground)
            if (auto h = ground->height_at(at))
                return *h;
        return 0.0;
    };
    for (std::size_t j = 0; j < n; ++j) {
        // The direction spans both neighbours, or the point and its one neighbour at an end. Where
        // that gives no length, the normal is {0, -1}.
        Vec2 d = p[std::min(j + 1, n - 1)] - p[j > 0 ? j - 1 : 0];
        double len = d.length();
        Vec2 nrm = len > 1e-9 ? Vec2{d.y, -d.x} * (1.0 / len) : Vec2{0, -1};
        double up = side(w.top, w.high_mm, p[j] + nrm * reach, along[j]);
        double down = side(w.foot, w.low_mm, p[j] - nrm * reach, along[j]);
        if (std::isnan(down))
            down = up;
        out.push_back({p[j], std::min(up, down), std::max(up, down)});
    }
    return out;
}

// The terrain's own walls come first, so indices into t.walls hold for the result. The wings are
// derived from l, not from t.
std::vector<Wall> walls_with_wing_walls(const Layout &l, const Terrain &t) {
    std::vector<Wall> out = t.walls;
    std::vector<Wall> wings = portal_wing_walls(l);
    out.insert(out.end(), std::make_move_iterator(wings.begin()),
               std::make_move_iterator(wings.end()));
    return out;
}

} // namespace cv
