/*
 * Finds the layout object nearest to a point by measuring each candidate, dropping those that fail
 * their filter or radius, and keeping the best by one shared comparison. Edge ids and node ids are
 * resolved through the layout on every query, so no state is kept between calls. Turnouts and gaps
 * also depend on the drawn plan, whose markers and paths are matched to the layout by index and
 * must therefore be in the layout's order.
 */
#include "app/canvas/view/picks.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <string_view>
#include <unordered_map>

#include "app/canvas/tools/canvas_pick.hpp"
#include "cv/layout/cars.hpp"

namespace cv::gui::view {

namespace {

// The best of the candidates offered in order.
template <class T> struct Best {
    std::optional<T> best;
    void offer(T candidate) {
        // The first offer is taken whatever its distance, so callers with a radius must test it
        // before offering. Equal distances leave the earlier candidate in place.
        if (!best || nearer(candidate.distance, best->distance))
            best = std::move(candidate);
    }
};

Vec2 node_xy(const Node &n) {
    return n.pos.xy();
}

const Edge *first_leg_edge(const Layout &l, const Turnout &t) {
    return t.legs.empty() ? nullptr : edge_by_id(l, t.legs.front().end.edge);
}

double clamped_along(const Edge &e, double along) {
    // Keeps the upper bound at 0 or more, as std::clamp requires; an edge with a negative or
    // non-finite length yields 0.
    const double top = std::isfinite(e.length_mm) ? std::max(e.length_mm, 0.0) : 0.0;
    return std::isfinite(along) ? std::clamp(along, 0.0, top) : 0.0;
}

} // namespace

bool nearer(double a, double b) {
    // With plain <, a NaN held as the best could never be replaced, since every comparison with it
    // is false. The total order puts a positive NaN after infinity, so any number beats it; it
    // also puts -0.0 before 0.0.
    return std::strong_order(a, b) < 0;
}

double segment_distance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    const double len2 = d.dot(d);
    // The length check avoids dividing by zero, and the clamp keeps the foot on the segment. For a
    // = (0, 0), b = (10, 0) and p = (14, 3), t is 1.4, clamped to 1, and the distance to b is 5.
    const double t = std::sqrt(len2) < 1e-9 ? 0.0 : std::clamp((p - a).dot(d) / len2, 0.0, 1.0);
    return Vec2::distance(p, a + d * t);
}

std::optional<TurnoutPick> nearest_turnout(const Layout &l, std::span<const Vec2> marks,
                                           const std::set<std::string> &unpickable_nodes, Vec2 p,
                                           double radius, bool run_mode) {
    Best<TurnoutPick> best;
    // Markers may be fewer than turnouts; a turnout without a marker is not considered, and no
    // index runs past either list.
    const std::size_t n = std::min(l.turnouts.size(), marks.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Turnout &t = l.turnouts[i];
        if (unpickable_nodes.contains(t.node))
            continue;
        const bool merge = t.trailing == Trailing::merge;
        const Edge *first = first_leg_edge(l, t);
        // A turnout without legs, or whose first leg's edge isn't found, counts as ordinary track.
        const bool on_guide = first && first->guide;
        // Outside run mode a merging turnout on a guide stays pickable, but only within the plain
        // radius.
        if (run_mode && merge && on_guide)
            continue;
        double reach = radius;
        if (!merge && on_guide)
            if (auto circle = view::turnout_circle(l, t); circle && !std::isnan(circle->radius))
                reach = std::max(radius, circle->radius);
        const double d = Vec2::distance(marks[i], p);
        if (d <= reach)
            best.offer({i, d});
    }
    return best.best;
}

std::optional<TurnoutPick> nearest_turnout(const Layout &l, const DrawnPlan &plan, Vec2 p,
                                           double radius, bool run_mode) {
    return nearest_turnout(l, plan.turnout_marks, plan.unpickable_nodes, p, radius, run_mode);
}

std::optional<NodePick> nearest_track_end(const Layout &l, const DrawnPlan &plan, Vec2 p,
                                          double radius) {
    return nearest_track_end(l, plan.unpickable_nodes, p, radius);
}

std::optional<NodePick> nearest_track_end(const Layout &l,
                                          const std::set<std::string> &unpickable_nodes, Vec2 p,
                                          double radius) {
    Best<NodePick> best;
    for (const TrackEnd &end : l.track_ends) {
        if (unpickable_nodes.contains(end.node))
            continue;
        const Node *n = node_by_id(l, end.node);
        if (!n)
            continue;
        const double d = Vec2::distance(node_xy(*n), p);
        if (d <= radius)
            best.offer({end.node, d});
    }
    return best.best;
}

std::optional<NodePick> nearest_end_node(const Layout &l, const std::set<std::string> &pieces,
                                         Vec2 p) {
    Best<NodePick> best;
    for (const std::string &id : pieces) {
        const Edge *e = edge_by_id(l, id);
        if (!e)
            continue;
        // A node shared by two pieces is offered twice at the same distance, which changes
        // nothing.
        for (const std::string *node : {&e->a, &e->b})
            if (const Node *n = node_by_id(l, *node))
                best.offer({n->id, Vec2::distance(node_xy(*n), p)});
    }
    return best.best;
}

std::optional<AlongPick> nearest_guide(const Layout &l, Vec2 p) {
    Best<AlongPick> best;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (!e.guide)
            continue;
        const Projection pr = project(e.geometry, p);
        // The limit applies to the projection's own distance, while guide_spot_near measures from
        // the clamped spot, so the two can differ on the same edge.
        if (pr.distance <= 15.0)
            best.offer({e.id, i, clamped_along(e, pr.along), pr.distance});
    }
    return best.best;
}

std::optional<EdgeSpot> guide_spot_near(const Layout &l, Vec2 p, double radius) {
    Best<EdgeSpot> best;
    for (const Edge &e : l.edges) {
        if (!e.guide)
            continue;
        EdgeSpot spot = edge_spot(e, p);
        if (spot.distance <= radius)
            best.offer(std::move(spot));
    }
    return best.best;
}

std::optional<AlongPick> nearest_catenary_piece(const Layout &l, Vec2 p) {
    Best<AlongPick> best;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (!e.catenary)
            continue;
        const Projection pr = project(e.geometry, p);
        // No radius is tested here, so the result is empty only when no edge has catenary.
        best.offer({e.id, i, clamped_along(e, pr.along), pr.distance});
    }
    return best.best;
}

std::set<std::string> guide_node_ids(const Layout &l) {
    std::set<std::string> out;
    for (const Edge &e : l.edges)
        if (e.guide) {
            // Ids go in as the edge names them, without checking that the node exists; the set
            // drops repeats.
            out.insert(e.a);
            out.insert(e.b);
        }
    return out;
}

std::set<std::string> edge_node_ids(const Layout &l) {
    std::set<std::string> out;
    for (const Edge &e : l.edges) {
        out.insert(e.a);
        out.insert(e.b);
    }
    return out;
}

} // namespace cv::gui::view

namespace cv::gui::pick {

std::optional<std::string> gap(const Layout &l, const DrawnPlan &plan, Vec2 p, double radius) {
    if (l.gaps.empty())
        return std::nullopt;
    // The first edge of each id, as every lookup by id takes it.
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        index.try_emplace(l.edges[i].id, i);
    const Gap *best = nullptr;
    double best_d = 0;
    for (const Gap &g : l.gaps) {
        const auto at = index.find(g.edge);
        // The bounds check comes before the visibility query and the path access, which both use
        // the index.
        if (at == index.end() || at->second >= plan.paths.size() || !plan.edge_visible(at->second))
            continue;
        const PiecePath &path = plan.paths[at->second];
        if (path.points.empty())
            continue;
        // point_at clamps the offset to the path, so a gap at 120 mm on a 100 mm piece is measured
        // from the piece's end.
        const double d = Vec2::distance(path.point_at(g.offset_mm), p);
        if (d < radius && (!best || view::nearer(d, best_d))) {
            best = &g;
            best_d = d;
        }
    }
    return best ? std::optional<std::string>(best->id) : std::nullopt;
}

} // namespace cv::gui::pick

namespace cv::gui::canvas {

std::optional<BoardEdgePick> nearest_board_edge(const Layout &l,
                                                const std::function<bool(std::size_t)> &test,
                                                Vec2 p, double radius) {
    std::optional<BoardEdgePick> best;
    for (std::size_t b = 0; b < l.boards.size(); ++b) {
        // An empty `test` lets every board through.
        if (test && !test(b))
            continue;
        const std::vector<Vec2> &o = l.boards[b].outline;
        for (std::size_t i = 0; i < o.size(); ++i) {
            // The modulo closes the outline: with four corners, side 3 runs from corner 3 back to
            // corner 0.
            const double d = view::segment_distance(p, o[i], o[(i + 1) % o.size()]);
            // A side of no length (a corner given twice) is no side to edit.
            if (shapes::near_side(radius, o, o.size(), i, d) &&
                (!best || view::nearer(d, best->distance)))
                best = BoardEdgePick{b, i, d};
        }
    }
    return best;
}

} // namespace cv::gui::canvas

namespace cv::gui::view {

std::optional<CarItem> car_item_near(const Layout &l, Vec2 p, double radius) {
    // A radius of 1.5 is raised to 4, while 10 stays as it is.
    const double reach = std::max(radius, 4.0);
    std::optional<CarItem> best;
    // Both loops below feed the same best, so an output replaces a pole only when strictly nearer.
    auto offer = [&](CarItem item) {
        if (item.distance <= reach && (!best || view::nearer(item.distance, best->distance)))
            best = std::move(item);
    };
    for (const Magnet &m : l.magnets)
        for (const auto &[pole, at] : magnet_pole_points(l, m))
            if (at)
                offer({m.id, std::nullopt, Vec2::distance(*at, p)});
    for (const IrModule &ir : l.ir_modules)
        for (std::size_t i = 0; i < ir.outputs.size(); ++i) {
            // The output's index goes into the hit, since one module can have several; a magnet's
            // hit leaves it empty.
            const IrOutput &o = ir.outputs[i];
            if (auto at = point_along(l, o.edge, o.offset_mm, o.lateral_mm))
                offer({ir.id, i, Vec2::distance(*at, p)});
        }
    return best;
}

} // namespace cv::gui::view
