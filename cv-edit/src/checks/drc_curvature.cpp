// Rule kinds on the curvature of track: smallest radius, transition curves,
// straight between opposite curves and the vehicles' smallest radius.

#include <cmath>

#include <fmt/format.h>

#include "systems.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/runs.hpp"
#include "cv/tracklib/scales.hpp"
#include "checks/drc_eval.hpp"

namespace cv::edit::drc {

// Judges each edge by the gauge of its own system, so one layout can have several limits for the
// same rule. Turnout legs are exempt.
void eval_min_radius(const EvalContext &c, Violations &out) {
    const PieceSystems systems(c.lib, c.l);
    std::set<std::string> legs = turnout_leg_edges(c.l);
    std::map<std::string, std::pair<double, bool>> system_cache; // gauge, narrow
    std::set<std::string> reported;
    for (std::size_t i = 0; i < c.l.edges.size(); ++i) {
        const Edge &e = c.l.edges[i];
        if (!c.in_scope(i) || legs.contains(e.id) || !c.rule.covers_class(e.track_class))
            continue;
        std::string sys = systems.of(e);
        // Until the library supplies better values, a system counts as having the context's gauge
        // and not being narrow gauge. An unknown system keeps these defaults.
        auto [it, fresh] = system_cache.try_emplace(sys, c.gauge, false);
        if (fresh)
            if (const tracklib::SystemFile *s = c.lib.system(sys))
                it->second = {s->gauge_mm, tracklib::is_narrow_gauge(*s)};
        auto [gauge, narrow] = it->second;
        std::optional<double> limit = c.rule.limit_for(c.group, gauge, narrow);
        if (!limit)
            continue;
        double r = edge_radius(e);
        // Written as a negated "less than" so that a NaN radius or limit is passed over instead of
        // reported. The tolerance keeps a curve laid exactly at the limit from failing through
        // rounding.
        if (!(r < *limit - kLengthTolerance))
            continue;
        std::string piece(piece_id_of(e.id));
        // One finding per piece. The id is entered only after the radius has failed, so an earlier
        // edge of the piece that passes does not hide a later one that fails. The edge named is
        // the first failing one in layout order, not necessarily the tightest.
        if (!reported.insert(piece).second)
            continue;
        std::string cls(class_name(e.track_class));
        if (narrow)
            cls += ", narrow gauge";
        out.push_back(Violation{e.id, edge_middle(e), r, *limit,
                                fmt::format("radius {:.0f} mm, less than {:.0f} mm ({})", r, *limit, cls)}
                          .with_key(narrow ? "drc-radius-narrow" : "drc-radius",
                                    {{"r", num(r, 0)}, {"min", num(*limit, 0)}}));
    }
}

// The limit is the radius from which a curve may join a straight directly. With a limit of 500 mm,
// a 360 mm arc between two straights gives two violations, one per end, while a 500 mm arc gives
// none.
void eval_transition_curves(const EvalContext &c, Violations &out) {
    const double L = *c.limit;
    std::set<std::string> legs = turnout_leg_edges(c.l);
    auto ends = edge_ends_by_node(c.l);
    for (std::size_t i = 0; i < c.l.edges.size(); ++i) {
        const Edge &e = c.l.edges[i];
        const auto *arc = std::get_if<Arc>(&e.geometry);
        if (!arc || !c.in_scope(i) || legs.contains(e.id) || !c.rule.covers_class(e.track_class))
            continue;
        if (L < arc->radius || L == arc->radius)
            continue;
        for (const std::string *node : {&e.a, &e.b}) {
            // Only plain joints count: where three or more ends meet, or at an open end, nothing
            // is reported.
            auto it = ends.find(*node);
            if (it == ends.end() || it->second.size() != 2)
                continue;
            const auto &list = it->second;
            std::size_t other;
            // Picks the entry that is not this edge. If both are this edge, it closes on itself
            // and has no neighbour to judge.
            if (list[0].first != i)
                other = list[0].first;
            else if (list[1].first != i)
                other = list[1].first;
            else
                continue;
            // A polyline neighbour is accepted as it is, without looking at its shape; only a true
            // straight is reported.
            if (!std::holds_alternative<Straight>(c.l.edges[other].geometry))
                continue;
            out.push_back(Violation{e.id, node_position(c.l, *node), arc->radius, L,
                                    fmt::format("a {:.0f} mm curve joins a straight with no transition curve",
                                                arc->radius)}
                              .with_key("drc-transition", {{"r", num(arc->radius, 0)}}));
        }
    }
}

namespace {

// Above this a polyline's end counts as straight (mm).
constexpr double kStraightPolylineRadius = 20000;
// The search for the next curve walks at most this many straight edges, and
// holds at most this many items for one start.
constexpr unsigned kMaxStraightDepth = 49;
constexpr std::size_t kMaxSearchItems = 100000;

// Signed curvature (1/mm, positive turning left) at one end of an edge, in
// the edge's own direction; none when straight there.
std::optional<double> end_curvature(const Edge &e, bool at_b) {
    if (const auto *a = std::get_if<Arc>(&e.geometry)) {
        // A NaN sweep is kept as NaN. The later test for a negative product is then false, so such
        // an arc is never reported as a reverse curve.
        double sign = std::isnan(a->sweep_deg) ? a->sweep_deg : (a->sweep_deg < 0 ? -1.0 : 1.0);
        return sign / a->radius;
    }
    if (const auto *p = std::get_if<Polyline>(&e.geometry)) {
        const auto &pts = p->points;
        // Two points make a single segment, which has no curvature.
        if (pts.size() < 3)
            return std::nullopt;
        // Takes the last three points at end b and the first three at end a, in stored order both
        // times, so that the sign refers to the edge's own direction at either end.
        std::size_t s = at_b ? pts.size() - 3 : 0;
        Vec2 p1 = pts[s], p2 = pts[s + 1], p3 = pts[s + 2];
        double r = geom::min_radius({p1, p2, p3});
        if (r > kStraightPolylineRadius)
            return std::nullopt;
        // Cross product of the two segments; its sign gives the side the line bends to. Points
        // (0,0), (10,0), (20,1) give 1·10 − 10·0 = 10, so positive.
        double cross = (p3.y - p2.y) * (p2.x - p1.x) - (p3.x - p2.x) * (p2.y - p1.y);
        return (cross < 0 ? -1.0 : 1.0) / r;
    }
    return std::nullopt;
}

} // namespace

// From each end of a curve, walks outward over straights until another curve is met, and reports
// the pair if they bend opposite ways with too little straight between them. Curves joined
// directly are found too, with 0 mm.
void eval_reverse_curves(const EvalContext &c, Violations &out) {
    const double L = *c.limit;
    auto ends = edge_ends_by_node(c.l);
    struct Item {
        std::size_t edge;
        double straight;
        bool leave_b;
        unsigned depth;
    };
    for (std::size_t i = 0; i < c.l.edges.size(); ++i) {
        const Edge &e = c.l.edges[i];
        if (!c.in_scope(i) || !c.rule.covers_class(e.track_class) || std::holds_alternative<Straight>(e.geometry))
            continue;
        for (bool at_b : {false, true}) {
            std::optional<double> k = end_curvature(e, at_b);
            if (!k || *k == 0)
                continue;
            // Turns the curvature into the direction of travel. Leaving by b runs with the edge
            // and keeps the sign; leaving by a runs against it and flips it.
            double leaving = at_b ? *k : -*k;
            // Depth-first walk with its own stack, each item holding the straight length covered
            // so far. Visited edges are not remembered; the length, depth and item limits are what
            // end it on closed loops.
            std::vector<Item> stack{{i, 0, at_b, 0}};
            std::size_t pushed = 1;
            while (!stack.empty()) {
                Item it = stack.back();
                stack.pop_back();
                const Edge &ej = c.l.edges[it.edge];
                const std::string &node = it.leave_b ? ej.b : ej.a;
                auto found = ends.find(node);
                if (found == ends.end())
                    continue;
                std::vector<std::pair<std::size_t, bool>> cand;
                for (const auto &p : found->second)
                    if (p.first != it.edge)
                        cand.push_back(p);
                std::vector<std::pair<std::size_t, bool>> next;
                // With a single neighbour the way on is plain. With more, only a turnout at the
                // node tells which ones a train can reach; without one the branch ends here.
                if (cand.size() == 1) {
                    next = cand;
                } else if (!cand.empty()) {
                    const Turnout *t = nullptr;
                    for (const Turnout &tt : c.l.turnouts)
                        if (tt.node == node) {
                            t = &tt;
                            break;
                        }
                    if (t) {
                        auto is_leg = [&](std::size_t idx) {
                            for (const Leg &leg : t->legs)
                                if (leg.end.edge == c.l.edges[idx].id)
                                    return true;
                            return false;
                        };
                        // A train passes between a leg and an edge that is not a leg, never from
                        // leg to leg, so only candidates on the other side of that divide are
                        // followed.
                        bool from_leg = is_leg(it.edge);
                        for (const auto &p : cand)
                            if (is_leg(p.first) != from_leg)
                                next.push_back(p);
                    }
                }
                for (const auto &[k_idx, enter_b] : next) {
                    const Edge &ek = c.l.edges[k_idx];
                    if (std::holds_alternative<Straight>(ek.geometry)) {
                        // Once the straights add up to the limit, a curve beyond them is far
                        // enough away. With a limit of 100 mm, straights of 60 and 50 mm end the
                        // branch at the second.
                        if (it.depth <= kMaxStraightDepth && it.straight + ek.length_mm < L &&
                            pushed < kMaxSearchItems) {
                            // Having entered by one end, the walk leaves by the other, hence the
                            // negated flag.
                            stack.push_back({k_idx, it.straight + ek.length_mm, !enter_b, it.depth + 1});
                            ++pushed;
                        }
                        continue;
                    }
                    std::optional<double> kk = end_curvature(ek, enter_b);
                    if (!kk)
                        continue; // a polyline straight at this end ends the branch
                    // Entering at b means running against the edge, so the sign flips. Two
                    // left-hand arcs joined b to a give plus and plus, a continuous bend; joined b
                    // to b they give plus and minus, a reverse curve.
                    double entering = enter_b ? -*kk : *kk;
                    // The walk can meet the same pair from both sides, and the index test keeps
                    // only the one starting at the lower index. Both curves must be of a class the
                    // rule covers.
                    if (leaving * entering < 0 && i < k_idx && it.straight < L - kLengthTolerance &&
                        c.rule.covers_class(ek.track_class)) {
                        out.push_back(
                            Violation{e.id, node_position(c.l, enter_b ? ek.b : ek.a), it.straight, L,
                                      fmt::format("{:.0f} mm straight between opposite curves (least {:.0f} mm)",
                                                  it.straight, L)}
                                .with_key("drc-reverse", {{"mm", num(it.straight, 0)}, {"min", num(L, 0)}}));
                    }
                }
            }
        }
    }
}

// Gives at most one violation per vehicle and run, at the tightest edge. A vehicle needing 360 mm
// on a run with 340 and 310 mm curves is reported once, at 310. Vehicles that state no smallest
// radius are skipped.
void eval_vehicle_radius(const EvalContext &c, Violations &out) {
    if (!c.trains)
        return;
    std::vector<TrackRun> runs = grade::track_runs(c.l);
    for (const Vehicle &v : c.trains->vehicles) {
        if (!v.min_radius_mm)
            continue;
        const double rv = *v.min_radius_mm;
        const std::string label = v.name.empty() ? v.id : v.name;
        for (const TrackRun &run : runs) {
            const Edge *chosen = nullptr;
            double chosen_r = 0;
            for (const RunStep &s : run.steps) {
                const Edge *e = c.edges.find(s.edge);
                if (!e || !c.covers(*e))
                    continue;
                double r = edge_radius(*e);
                if (!(r < rv - kLengthTolerance))
                    continue;
                // The strict comparison keeps the first edge along the run when several share the
                // smallest radius.
                if (!chosen || r < chosen_r) {
                    chosen = e;
                    chosen_r = r;
                }
            }
            if (!chosen)
                continue;
            std::string run_label = run.label(c.l);
            out.push_back(Violation{chosen->id, edge_middle(*chosen), chosen_r, rv,
                                    fmt::format("{} needs at least {:.0f} mm: radius {:.0f} mm on {}", label, rv,
                                                chosen_r, run_label)}
                              .with_key("drc-vehicle-radius", {{"vehicle", text(label)},
                                                               {"min", num(rv, 0)},
                                                               {"r", num(chosen_r, 0)},
                                                               {"run", text(run_label)}}));
        }
    }
}

} // namespace cv::edit::drc
