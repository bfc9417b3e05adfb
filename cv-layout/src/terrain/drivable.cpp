/*
 * Works out where the terrain can be driven on and which parts of an edge lie off it.
 * drivable_areas turns squares into closed polygons and roads into sampled centre lines with a
 * half width and a bounding box. contains() tests a point against both, and stretches_outside()
 * calls it at steps along an edge.
 */
#include "cv/layout/terrain/drivable.hpp"

#include <algorithm>
#include <cmath>

#include "cv/base/saturate.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/polygon.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"
#include "cv/layout/terrain/road_path.hpp"

namespace cv {

namespace {

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 d = b - a;
    double len2 = d.dot(d);
    // A segment of zero length has no direction, so t stays 0 and the distance is the one to a.
    double t = len2 > 0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
    return Vec2::distance(p, a + d * t);
}

} // namespace

WallHeights wall_heights_at(const Wall &w, double at) {
    WallHeights h;
    h.top = w.top.empty() ? w.high_mm : terrain::interpolate_points(w.top, at, true);
    h.foot = w.foot.empty() ? w.low_mm : terrain::interpolate_points(w.foot, at, true);
    return h;
}

DrivableAreas drivable_areas(const Layout &l) {
    DrivableAreas a;
    if (!l.terrain)
        return a;
    for (const Square &s : l.terrain->squares)
        if (s.outline.size() > 2)
            a.squares.push_back(terrain::outline_polyline(s.outline, s.handles, true));
    // Roads come from the flattened terrain, so the index stored in d.road, which skip_road is
    // compared with, counts in that flattened list.
    terrain::FlatTerrain flat = terrain::flattened(*l.terrain);
    const auto &roads = flat.get().roads;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        const Road &r = roads[i];
        if (r.points.size() < 2)
            continue;
        DrivableRoad d;
        d.centre = road_centre_samples(r).points;
        if (d.centre.empty())
            continue;
        d.half_width_mm = r.width_mm * 0.5;
        Vec2 lo = d.centre[0], hi = d.centre[0];
        for (Vec2 p : d.centre)
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)}, hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        // The box includes the half width, so contains() can drop a distant road without measuring
        // its segments.
        d.min = lo - Vec2{d.half_width_mm, d.half_width_mm};
        d.max = hi + Vec2{d.half_width_mm, d.half_width_mm};
        d.road = i;
        a.roads.push_back(std::move(d));
    }
    return a;
}

bool DrivableAreas::contains(Vec2 p, std::optional<std::size_t> skip_road, double margin) const {
    for (const auto &sq : squares) {
        if (!outline_contains(sq, p))
            continue;
        // Without a positive margin, lying inside the outline is enough. Otherwise the point must
        // also keep that distance from every side, including the closing one from the last corner
        // to the first.
        if (!(margin > 0))
            return true;
        bool clear = true;
        for (std::size_t k = 0; k < sq.size() && clear; ++k)
            clear = distance_to_segment(p, sq[k], sq[(k + 1) % sq.size()]) >= margin;
        if (clear)
            return true;
    }
    for (const DrivableRoad &r : roads) {
        if (skip_road && r.road == *skip_road)
            continue;
        if (!(p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y))
            continue;
        if (r.centre.size() < 2)
            continue;
        // The margin narrows the road from both sides: width 60 and margin 10 accept points up to
        // 20 from the centre line. A margin above the half width accepts none.
        for (std::size_t k = 0; k + 1 < r.centre.size(); ++k)
            if (distance_to_segment(p, r.centre[k], r.centre[k + 1]) <= r.half_width_mm - margin)
                return true;
    }
    return false;
}

std::vector<std::pair<double, double>> DrivableAreas::stretches_outside(const Edge &e) const {
    double len = e.length_mm;
    if (roads.empty() && squares.empty())
        return {{0.0, len}};
    // A damaged length stays bounded like every other walk along an edge.
    auto n = std::clamp<std::size_t>(saturate_cast<std::size_t>(std::ceil(len / 5)), 1, 100000);
    // Length 12 gives three steps of 4 and a half step of 2.
    double half = len / static_cast<double>(n) / 2;
    std::vector<std::pair<double, double>> out;
    std::optional<double> open;
    for (std::size_t i = 0; i <= n; ++i) {
        double d = static_cast<double>(i) * len / static_cast<double>(n);
        bool inside = contains(e.pose_at(d).pos, std::nullopt, 0);
        // A change between two samples is placed midway between them. With length 12, samples 0
        // and 12 inside and 4 and 8 outside, the stretch runs from 2 to 10. One that is already
        // outside at the start begins at 0, not half a step before it.
        if (!inside && !open)
            open = i == 0 ? 0.0 : d - half;
        else if (inside && open) {
            out.emplace_back(*open, d - half);
            open.reset();
        }
    }
    // A stretch still open after the last sample runs to the end of the edge.
    if (open)
        out.emplace_back(*open, len);
    return out;
}

} // namespace cv
