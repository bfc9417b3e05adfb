#include "ground_reach.hpp"

#include <algorithm>
#include <cmath>

#include "cv/layout/geom.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "ground_build.hpp"

namespace cv::terrain {

namespace {

bool listed(const std::vector<std::string_view> &sorted, std::string_view id) {
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

void sort_unique(std::vector<std::string_view> &v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

} // namespace

GroundReach::GroundReach(const Layout &l) {
    // How far from the areas below an edge can reach the ground, each
    // distance the build reads track within summed (mm): the roadbed
    // pinned, fitted and skirted (up to twice its half width), the grid
    // past the boards' box by a cell and the roads' coarse grid at twice
    // it, the clearings of a forest (roadbed, 6 k, a crown under the tree's
    // height) and the crossings of roads and profiles.
    const double k = terrain_scale_factor(l);
    const double rb = roadbed_half_mm(l);
    double cell = 0, tallest = 0;
    const std::optional<GroundBox> grid = ground_box(l);
    if (grid)
        cell = fitted_cell(grid->box.max_x - grid->box.min_x, grid->box.max_y - grid->box.min_y,
                           grid->cell);
    const Terrain *t = l.terrain ? &*l.terrain : nullptr;
    if (t)
        for (const Forest &f : t->forests)
            tallest = std::max({tallest, std::abs(f.min_mm), std::abs(f.max_mm)});
    const double reach = 4 * cell + 4 * std::abs(rb) + 100 * k + tallest + 10;
    if (!std::isfinite(reach)) {
        every_edge_ = true;
        return;
    }

    double lo_x = 0, lo_y = 0, hi_x = 0, hi_y = 0;
    auto add = [&](Vec2 p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            every_edge_ = true;
            return;
        }
        if (!any_area_) {
            lo_x = hi_x = p.x, lo_y = hi_y = p.y, any_area_ = true;
            return;
        }
        lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
        lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
    };
    // A drawn line's curve stays within its points and their handles.
    auto add_line = [&](const std::vector<Vec2> &points, const std::vector<Handles> &handles) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            add(points[i]);
            if (i < handles.size()) {
                add(points[i] + handles[i].back);
                add(points[i] + handles[i].ahead);
            }
        }
    };
    if (grid) {
        add({grid->box.min_x, grid->box.min_y});
        add({grid->box.max_x, grid->box.max_y});
    }
    if (t) {
        for (const Forest &f : t->forests)
            add_line(f.outline, f.handles);
        for (const Profile &p : t->profiles)
            add_line(p.points, p.handles);
        for (const Road &r : t->roads) {
            add_line(r.points, r.handles);
            if (r.points.size() >= 2)
                for (const Vec2 &p : road_curve_points(r))
                    add(p);
        }
        for (const Portal &p : t->portals)
            nodes_.push_back(p.node);
        for (const PoleLine &pl : t->pole_lines)
            for (const auto &[id, forward] : pl.run)
                named_.push_back(id);
    }
    if (every_edge_)
        return;
    lo_x_ = lo_x - reach, lo_y_ = lo_y - reach, hi_x_ = hi_x + reach, hi_y_ = hi_y + reach;
    // Portals stand where tunnel track meets open track, and the hidden
    // stretches run on from there: every edge at a tunnel's or a bridge's
    // node is read.
    for (const Edge &e : l.edges)
        if (e.tunnel || e.bridge) {
            nodes_.push_back(e.a);
            nodes_.push_back(e.b);
        }
    sort_unique(nodes_);
    sort_unique(named_);
}

bool GroundReach::reads(const Edge &e) const {
    if (every_edge_ || e.tunnel || e.bridge)
        return true;
    // Every point of the edge, and every pose the build asks of it, lies
    // within the geometry's length of where it starts (an arc drawn with a
    // negative radius has a negative length).
    const Vec2 a = pose_at(e.geometry, 0).pos;
    const double r = std::abs(length(e.geometry)) + 1;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(r) ||
        !std::isfinite(e.length_mm))
        return true;
    if (any_area_ && a.x + r >= lo_x_ && a.x - r <= hi_x_ && a.y + r >= lo_y_ && a.y - r <= hi_y_)
        return true;
    return listed(nodes_, e.a) || listed(nodes_, e.b) || listed(named_, e.id);
}

} // namespace cv::terrain
