/*
 * Decides from layer state, track filters and heights what the view shows and lets the user edit,
 * and measures points against edges and outlines. Picking an edge starts from the test that shows
 * it, so a hidden edge can't be picked. The height band and the level summary share the same
 * NaN-tolerant minimum and maximum, so an edge with one unknown height is treated by its other
 * height in both.
 */
#include "app/canvas/view/filters.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "cv/layout/layers.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"

namespace cv::gui::view {

namespace {

// min and max where a NaN operand gives way to the other.
double low_of(double a, double b) {
    return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
}
double high_of(double a, double b) {
    return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
}

} // namespace

bool edge_shown(const ViewFilters &filter, const Layout &l, const Edge &e) {
    if (layer_hidden(l, edge_level(l, e)))
        return false;
    if (filter.hidden_track_only && !e.tunnel)
        return false;
    if (filter.height_band) {
        const auto [low, high] = *filter.height_band;
        // Two closed ranges overlap: a band of 0 to 50 shows an edge from 40 to 60, since 0 <= 60
        // and 50 >= 40. With both heights NaN the comparisons fail and the edge is hidden.
        return low <= high_of(e.height_a, e.height_b) && high >= low_of(e.height_a, e.height_b);
    }
    return true;
}

bool edge_pickable(const ViewFilters &filter, const Layout &l, const Edge &e) {
    return edge_shown(filter, l, e) && !layer_locked(l, edge_level(l, e));
}

bool board_editable(const Layout &l, const Board &b) {
    const LevelKey own{b.plan, b.layer};
    return !layer_hidden(l, own) && !layer_locked(l, own);
}

bool drawing_shown(const Layout &l, const Drawing &d) {
    return !layer_hidden(l, merged_level(l, {d.plan, d.layer}));
}

std::vector<LevelSummary> level_summary(const Layout &l) {
    std::vector<LevelSummary> rows;
    for (const Edge &e : l.edges) {
        const LevelKey key = edge_level(l, e);
        const double lo = low_of(e.height_a, e.height_b), hi = high_of(e.height_a, e.height_b);
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const LevelSummary &r) { return r.level == key; });
        if (row == rows.end()) {
            rows.push_back(LevelSummary{key, 1, lo, hi});
            continue;
        }
        ++row->edges;
        // A row opened by an edge with NaN heights takes its numbers from the first later edge
        // that has them.
        row->lowest = low_of(row->lowest, lo);
        row->highest = high_of(row->highest, hi);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LevelSummary &a, const LevelSummary &b) {
        if (a.level.plan != b.level.plan)
            return a.level.plan < b.level.plan;
        // Plain < on a NaN height would break the strict ordering the sort relies on; the total
        // order gives NaN a fixed place.
        if (auto c = std::strong_order(a.lowest, b.lowest); c != 0)
            return c < 0;
        return a.level.layer < b.level.layer;
    });
    return rows;
}

EdgeSpot edge_spot(const Edge &e, Vec2 p) {
    const Projection pr = project(e.geometry, p);
    // An edge without a usable length has its spot at its start.
    const double top = std::isfinite(e.length_mm) ? std::max(e.length_mm, 0.0) : 0.0;
    // The clamp needs an upper bound of at least 0, which `top` guarantees. On a 100 mm edge, 130
    // becomes 100.
    const double along = std::isfinite(pr.along) ? std::clamp(pr.along, 0.0, top) : 0.0;
    const Pose at = e.pose_at(along);
    const Vec2 left = dir(at.heading + 90.0);
    // The offset is signed, negative to the right of the heading. The distance is measured from
    // the clamped spot, not taken from the projection.
    return EdgeSpot{e.id, along, (p - at.pos).dot(left), Vec2::distance(at.pos, p)};
}

double ring_distance(Vec2 p, const std::vector<Vec2> &corners) {
    // Without corners there is no outline, and infinity fails every finite radius test.
    if (corners.empty())
        return std::numeric_limits<double>::infinity();
    const geom::Ring ring = geom::closed_ring_lengths(corners);
    return geom::nearest_on_polyline(ring.points, ring.lengths, p, false).distance;
}

} // namespace cv::gui::view
