// Rule kinds on turnouts, on runs between them (grades, vertical curves,
// useful length), and the open ends taken over from the check of the same
// name.

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/edit/extensions.hpp"
#include "systems.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "cv/tracklib/geometry.hpp"
#include "checks/drc_eval.hpp"
#include "polygon.hpp"

namespace cv::edit::drc {

namespace {

// The first leg whose edge the rule covers decides whether a turnout is judged.
bool judged(const EvalContext &c, const Turnout &t) {
    for (const Leg &leg : t.legs) {
        // A leg with an unknown edge, out of scope or of another class is passed over. One covered
        // leg is enough, and a turnout without any is left alone.
        auto i = c.index_of(leg.end.edge);
        if (i && c.in_scope(*i) && c.rule.covers_class(c.l.edges[*i].track_class))
            return true;
    }
    return false;
}


} // namespace

// The steepest leg counts, including legs out of scope, once the turnout is judged at all.
void eval_turnouts_level(const EvalContext &c, Violations &out) {
    for (const Turnout &t : c.l.turnouts) {
        if (!judged(c, t))
            continue;
        // Without an allowance of its own a turnout must be level, within the tolerance: 0.04 %
        // passes and 0.06 % is reported.
        double allowance = t.grade_allowance_pct.value_or(0);
        double g = 0;
        for (const Leg &leg : t.legs)
            if (const Edge *e = c.edges.find(leg.end.edge)) {
                // The slope is a ratio and becomes a percentage here: 0.02 is 2 %. Slopes that are
                // not numbers are left out.
                double s = 100 * e->max_slope();
                if (!std::isnan(s))
                    g = std::max(g, s);
            }
        if (!(g > allowance + kGradeTolerance))
            continue;
        out.push_back(Violation{t.id, node_position(c.l, t.node), g, allowance,
                                fmt::format("turnout {} on a {:.1f} % grade", t.part_no, g)}
                          .with_key("drc-turnout-grade", {{"part", text(t.part_no)}, {"g", num(g, 1)}}));
    }
}

// Notes for points along every leg which board they lie on; more than one distinct answer means
// the turnout crosses a joint.
void eval_turnouts_across_joints(const EvalContext &c, Violations &out) {
    for (const Turnout &t : c.l.turnouts) {
        if (!judged(c, t))
            continue;
        std::set<std::ptrdiff_t> boards; // -1: beside every board
        for (const Leg &leg : t.legs) {
            const Edge *e = c.edges.find(leg.end.edge);
            if (!e)
                continue;
            for (Vec2 p : sample_points(e->geometry, 10)) {
                std::ptrdiff_t found = -1;
                // The first board that holds the point takes it, so a point where two boards
                // overlap does not count as two.
                for (std::size_t b = 0; b < c.l.boards.size(); ++b)
                    if (c.l.boards[b].outline.size() >= 3 && geom2::inside(c.l.boards[b].outline, p)) {
                        found = static_cast<std::ptrdiff_t>(b);
                        break;
                    }
                // The -1 counts like a board: legs partly on board 0 and partly beside all boards
                // give two entries and a violation.
                boards.insert(found);
            }
        }
        if (boards.size() < 2)
            continue;
        out.push_back(Violation{t.id, node_position(c.l, t.node), static_cast<double>(boards.size()), 1,
                                fmt::format("turnout {} lies across a board joint", t.part_no)}
                          .with_key("drc-turnout-joint", {{"part", text(t.part_no)}}));
    }
}

// Takes the angle from the library part's definition, not from the legs as laid. The rule limit
// must be set.
void eval_turnout_angle(const EvalContext &c, Violations &out) {
    const double L = *c.limit;
    const PieceSystems systems(c.lib, c.l);
    for (const Turnout &t : c.l.turnouts) {
        const Edge *e = nullptr;
        bool decided = false;
        for (const Leg &leg : t.legs) {
            auto i = c.index_of(leg.end.edge);
            if (i && c.in_scope(*i)) {
                // The first leg in scope decides alone. If its class is not covered the turnout is
                // skipped, even when a later leg would be covered.
                decided = true;
                e = c.edges.find(leg.end.edge);
                break;
            }
        }
        if (!decided || !e || !c.rule.covers_class(e->track_class))
            continue;
        std::string sys = systems.of(*e);
        auto part = c.lib.find_part(sys, t.part_no);
        // A part unknown to the library, or one without a definition or system, has no angle to
        // compare and is passed over.
        if (!part || !part->def || !part->system)
            continue;
        auto a = tracklib::turnout_angle(*part->def, part->system->gauge_mm);
        // With a limit of 15 degrees, 15.2 passes and 15.3 is reported.
        if (!a || !(*a > L + kAngleTolerance))
            continue;
        out.push_back(Violation{t.id, node_position(c.l, t.node), *a, L,
                                fmt::format("turnout {} has an angle of {:.1f}° (at most {:.0f}°)", t.part_no, *a, L)}
                          .with_key("drc-turnout-angle",
                                    {{"part", text(t.part_no)}, {"a", num(*a, 1)}, {"max", num(L, 0)}}));
    }
}

void eval_open_ends(const EvalContext &c, Violations &out) {
    // The first edge whose id or either node is the object's id.
    std::unordered_map<std::string_view, std::size_t> first;
    // try_emplace never overwrites, which is what keeps the first edge. The keys are views into
    // the layout's own strings and need it unchanged while the map lives.
    for (std::size_t k = 0; k < c.l.edges.size(); ++k) {
        const Edge &e = c.l.edges[k];
        for (std::string_view key : {std::string_view(e.id), std::string_view(e.a), std::string_view(e.b)})
            first.try_emplace(key, k);
    }
    for (const Issue &i : checks::open_end_issues(c.l)) {
        // With no edges there is no scope to test, so each issue is taken over.
        bool take = c.l.edges.empty();
        if (!take) {
            std::optional<std::size_t> found;
            if (auto it = first.find(i.object); it != first.end())
                found = it->second;
            // An issue whose object matches no edge or node cannot be placed in a scope and is
            // reported rather than lost.
            take = !found || (c.in_scope(*found) && c.rule.covers_class(c.l.edges[*found].track_class));
        }
        if (take)
            out.push_back(Violation{i.object, i.at, 0, 0, i.message, i.key, i.args});
    }
}

// One covered edge is enough to judge the whole run, so the steepest part may lie outside the
// scope. The rule limit must be set.
void eval_max_grade(const EvalContext &c, Violations &out) {
    const double L = *c.limit;
    if (c.edge_index.empty())
        return;
    for (const TrackRun &run : grade::track_runs(c.l)) {
        std::vector<const Edge *> edges;
        for (const RunStep &s : run.steps)
            if (const Edge *e = c.edges.find(s.edge))
                edges.push_back(e);
        if (edges.empty())
            continue;
        if (std::none_of(edges.begin(), edges.end(), [&](const Edge *e) { return c.covers(*e); }))
            continue;
        // This value is what is judged and reported; the search for the steepest edge below only
        // finds where to place the violation, taking the later edge on a tie.
        double g = c.edges.steepest_pct(run);
        if (!(g > L + kGradeTolerance))
            continue;
        const Edge *steepest = edges.front();
        for (const Edge *e : edges)
            if (e->max_slope() >= steepest->max_slope())
                steepest = e;
        std::string label = run.label(c.l);
        out.push_back(Violation{steepest->id, edge_middle(*steepest), g, L,
                                fmt::format("grade {:.1f} % on {} (limit {:.1f} %)", g, label, L)}
                          .with_key("drc-grade", {{"g", num(g, 1)}, {"run", text(label)}, {"max", num(L, 1)}}));
    }
}

// Reports each point of a run's height profile where the vertical curve is too tight, so one run
// can give several violations.
void eval_min_vertical_radius(const EvalContext &c, Violations &out) {
    const double L = *c.limit;
    std::vector<TrackRun> judged = grade::track_runs(c.l);
    // A run is judged as a whole when one of its edges is in scope.
    std::erase_if(judged, [&](const TrackRun &run) {
        return std::none_of(run.steps.begin(), run.steps.end(), [&](const RunStep &s) {
            auto i = c.index_of(s.edge);
            return i && c.in_scope(*i) && c.rule.covers_class(c.l.edges[*i].track_class);
        });
    });
    for (const grade::RunProfile &p : grade::run_profiles_blended(c.l, judged)) {
        // The slopes are fitted once per profile, because the radius at each point is worked out
        // from the same set.
        std::vector<double> slopes = grade::fit_slopes(p);
        for (std::size_t i = 0; i < p.points.size(); ++i) {
            // Radii and limit are in mm and only the texts use metres: 8000 against 10000 reads
            // 8.0 m, least 10.0 m.
            double r = p.min_vertical_radius_at(slopes, i);
            if (!(r < L - kLengthTolerance))
                continue;
            const std::string &node = p.points[i].node;
            out.push_back(Violation{node, node_position(c.l, node), r, L,
                                    fmt::format("vertical radius {:.1f} m (least {:.1f} m)", r / 1000, L / 1000)}
                              .with_key("drc-vradius", {{"r", num(r / 1000, 1)}, {"min", num(L / 1000, 1)}}));
        }
    }
}

// The length to reach is the rule limit or, without one, the longest train. With neither there is
// nothing to compare and the check ends.
void eval_useful_length(const EvalContext &c, Violations &out) {
    double L = 0;
    if (c.limit) {
        L = *c.limit;
    } else if (c.trains && !c.trains->consists.empty()) {
        // Starts below any length so that the first train always replaces it: trains of 800 and
        // 1200 mm give 1200.
        L = -std::numeric_limits<double>::infinity();
        for (const Consist &k : c.trains->consists) {
            double len = 0;
            for (const ConsistVehicle &cv : k.vehicles)
                for (const Vehicle &v : c.trains->vehicles)
                    if (v.id == cv.vehicle) {
                        // Adds each vehicle as often as the train lists it. The break takes the
                        // first vehicle with a matching id, and an id not found adds nothing.
                        len += v.length_over_buffers_mm;
                        break;
                    }
            L = std::max(L, len);
        }
    } else {
        return;
    }
    // Turnout legs are left out of the sum, so only the plain track between turnouts counts as
    // usable.
    std::set<std::string> legs = turnout_leg_edges(c.l);
    for (const TrackRun &run : grade::track_runs(c.l)) {
        std::vector<const Edge *> edges;
        for (const RunStep &s : run.steps)
            if (const Edge *e = c.edges.find(s.edge); e && !legs.contains(e->id))
                edges.push_back(e);
        if (edges.empty())
            continue;
        // Every remaining edge must be covered, unlike for grades, where one is enough: a length
        // summed over partly covered track would not be the rule's to judge.
        bool all = std::all_of(edges.begin(), edges.end(), [&](const Edge *e) { return c.covers(*e); });
        if (!all)
            continue;
        double t = 0;
        for (const Edge *e : edges)
            t += e->length_mm;
        if (!(t < L - kLengthTolerance))
            continue;
        // The middle by count, not by length: of four edges the third carries the violation.
        const Edge *mid = edges[edges.size() / 2];
        std::string label = run.label(c.l);
        out.push_back(Violation{mid->id, edge_middle(*mid), t, L,
                                fmt::format("{}: {:.0f} mm between the turnouts, less than {:.0f} mm", label, t, L)}
                          .with_key("drc-useful-length", {{"run", text(label)}, {"len", num(t, 0)}, {"min", num(L, 0)}}));
    }
}

} // namespace cv::edit::drc
