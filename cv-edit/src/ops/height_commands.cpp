// Height and grade commands: node heights, raising pieces, grades along
// runs and paths, held points, smoothing, height locks, turnout grade
// allowances and track ends; and the plan shortened where a piece climbs.

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "ops/no_run.hpp"

#include "ops/removal.hpp"
#include "ops/transform.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "ops/layer_ops.hpp"

namespace cv::edit::layer_ops {

namespace {

IssueNum count(std::size_t n) { return IssueNum{static_cast<double>(n), 0}; }

// Digits after the point that show `v` as given (at most 3).
unsigned decimals_of(double v) {
    for (unsigned d = 0; d < 3; ++d) {
        const double f = std::pow(10.0, d);
        // 2.5 gives 1 and 0.125 gives 3. The tolerance grows with the factor so that rounding
        // noise in the scaled value does not add a digit.
        if (std::abs(std::round(v * f) - v * f) < 1e-9 * f)
            return d;
    }
    return 3;
}

// The node gets the height, and every edge end at it.
void set_node_height(Layout &l, const std::string &node, double z) {
    // A height is stored on the node and again on each edge end that meets it. Writing both here
    // keeps them equal, so height changes should go through this function rather than set pos.z
    // alone.
    if (Node *n = node_by_id(l, node))
        n->pos.z = z;
    for (Edge &e : l.edges) {
        if (e.a == node)
            e.height_a = z;
        if (e.b == node)
            e.height_b = z;
    }
}

bool closed_loop(const TrackRun &r) { return r.nodes.size() >= 3 && r.nodes.front() == r.nodes.back(); }

std::vector<std::string> run_edges(const TrackRun &r) {
    std::vector<std::string> out;
    out.reserve(r.steps.size());
    for (const RunStep &s : r.steps)
        out.push_back(s.edge);
    return out;
}

void append(std::vector<std::string> &to, const std::vector<std::string> &ids) {
    to.insert(to.end(), ids.begin(), ids.end());
}

// The larger of `g` and `pct`, passing over a value that is not a number.
double steeper(double g, double pct) { return std::isnan(pct) ? g : std::max(g, pct); }

EditOutcome grade_outcome(double g) {
    return EditOutcome::make(fmt::format("Grade {:.1f} %", g)).with_key("ed-grade", {{"g", IssueNum{g, 1}}});
}

// Brings an angle into the range above -180 and up to 180: 190 becomes -170, -190 becomes 170 and
// -180 becomes 180.
double norm_deg(double d) {
    double r = std::fmod(d, 360.0);
    if (r <= -180.0)
        r += 360.0;
    else if (r > 180.0)
        r -= 360.0;
    return r;
}

// Plan length of a climbing edge: its length along the track times the
// cosine of its mean grade.
double horizontal_length(const Edge &e) {
    // A 1000 mm piece that climbs 30 mm covers 1000 * cos(atan(0.03)), about 999.55 mm, in plan.
    // The floor on the divisor covers an edge of zero length.
    const double len = e.length_mm;
    return len * std::cos(std::atan((e.height_b - e.height_a) / std::max(len, 1e-9)));
}

// The piece's geometry scaled to `f` of its plan length, keeping the end
// where the run enters it.
Geometry shortened(const Geometry &g, double f, bool forward) {
    // A straight moves only its far end and keeps its direction. An arc keeps its radius and turns
    // less, which changes the heading at the far end as well. Other shapes come back unchanged,
    // and the caller sees from the equal length that there is nothing to do.
    if (const auto *s = std::get_if<Straight>(&g)) {
        Straight out = *s;
        if (forward)
            out.to = s->from + (s->to - s->from) * f;
        else
            out.from = s->to + (s->from - s->to) * f;
        return out;
    }
    if (const auto *a = std::get_if<Arc>(&g)) {
        Arc out = *a;
        out.sweep_deg = a->sweep_deg * f;
        // Entered at its end, the arc moves its start instead: start 0 and sweep 90 with f = 0.9
        // become start 9 and sweep 81, so the end stays at 90.
        if (!forward)
            out.start_deg = a->start_deg + (1.0 - f) * a->sweep_deg;
        return out;
    }
    return g;
}

struct FarPose {
    Vec2 pos;
    double heading = 0;
};

FarPose far_pose(const Geometry &g, bool forward) {
    const Pose p = forward ? pose_at(g, length(g)) : pose_at(g, 0.0);
    // pose_at gives the heading along the geometry, so leaving by its start means turning it
    // around.
    return {p.pos, forward ? p.heading : p.heading + 180.0};
}

// Edge positions by node id and by edge id (the first edge of an id). Moving
// track changes neither, so one index serves a whole run.
struct EdgeIndex {
    std::unordered_map<std::string, std::vector<std::size_t>> at_node;
    std::unordered_map<std::string, std::size_t> by_id;

    explicit EdgeIndex(const Layout &l) {
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            // An edge with both ends on one node is entered twice here; track_beyond passes over
            // the second through its seen marks. The positions hold only as long as no edge is
            // added, removed or moved within l.edges.
            at_node[l.edges[i].a].push_back(i);
            at_node[l.edges[i].b].push_back(i);
            by_id.emplace(l.edges[i].id, i);
        }
    }
};

// Every edge reachable from `node` over shared nodes without passing `skip`.
std::vector<std::size_t> track_beyond(const Layout &l, const EdgeIndex &ix, const std::string &node,
                                      std::size_t skip) {
    // Breadth-first walk over nodes. The views in the queue point into node and the layout's
    // edges, so neither may change during the walk.
    std::vector<char> seen(l.edges.size(), 0);
    std::set<std::string_view> nodes_seen{node};
    std::deque<std::string_view> queue{node};
    std::vector<std::size_t> out;
    // Marking skip as seen keeps the walk from crossing the piece itself, but it can still come
    // round to the piece's other end by different track; fit_plan_to_grade looks for that.
    seen[skip] = 1;
    while (!queue.empty()) {
        const std::string_view n = queue.front();
        queue.pop_front();
        auto it = ix.at_node.find(std::string(n));
        if (it == ix.at_node.end())
            continue;
        for (std::size_t i : it->second) {
            if (seen[i])
                continue;
            seen[i] = 1;
            out.push_back(i);
            for (const std::string *m : {&l.edges[i].a, &l.edges[i].b})
                if (nodes_seen.insert(*m).second)
                    queue.push_back(*m);
        }
    }
    return out;
}

EditWarning shorter_warning(double s) {
    return EditWarning::make("warn-grade-shorter", {{"mm", IssueNum{s, 1}}},
                             fmt::format("on the grade this run is {:.1f} mm shorter in plan view "
                                         "than drawn; check closed loops",
                                         s));
}

// A piece on a grade is shorter in plan view than along the track: the plan
// follows the grade where the layout asks for it, else a warning says so.
void fit_plan_to_grade(Layout &l, const TrackRun &run, EditOutcome &out) {
    const double tol = l.settings.limits().tolerance_mm;
    // Plan length the whole run loses to its grades; losses up to the layout's tolerance are not
    // reported.
    double s = 0;
    for (const RunStep &st : run.steps)
        if (const Edge *e = edge_by_id(l, st.edge))
            s += e->length_mm - horizontal_length(*e);
    auto warn_shorter = [&out, s, tol] {
        if (s > tol)
            out.warnings.push_back(shorter_warning(s));
    };
    // The two ends of a closed loop are one node, so shortening a piece would leave a gap with
    // nowhere to go; only the warning is given.
    if (!l.settings.limits().plan_lengths_follow_grade || closed_loop(run)) {
        warn_shorter();
        return;
    }
    const EdgeIndex ix(l);
    for (const RunStep &st : run.steps) {
        auto pos = ix.by_id.find(st.edge);
        if (pos == ix.by_id.end())
            continue;
        const std::size_t idx = pos->second;
        const Edge &e = l.edges[idx];
        const auto piece = plan_piece(e);
        // A piece made of several edges has a shape that shortening one edge would spoil, and
        // shortened() has no rule for a polyline. These and pieces below the index base keep their
        // drawn geometry.
        if (!piece || piece->index < kAddedPieceIndexBase || std::holds_alternative<Polyline>(e.geometry) ||
            piece_edges(l, e.id).size() > 1)
            continue;
        const double old_len = length(e.geometry);
        // The target comes from length_mm, which stays the length along the track, and is divided
        // by the present plan length. A piece already fitted gives a factor of about 1 and is
        // skipped, and a gentler grade makes it longer again.
        const double f = horizontal_length(e) / std::max(old_len, 1e-9);
        const Geometry g = shortened(e.geometry, f, st.forward);
        if (std::abs(length(g) - old_len) < 1e-6)
            continue;
        const FarPose before = far_pose(e.geometry, st.forward), after = far_pose(g, st.forward);
        const std::string entry = st.forward ? e.a : e.b, far = st.forward ? e.b : e.a;
        const std::vector<std::size_t> beyond = track_beyond(l, ix, far, idx);
        // Track that leads back to the entry node cannot follow the far end without dragging the
        // near end along. The whole run stops here, and pieces already shortened stay so.
        const bool loops = std::any_of(beyond.begin(), beyond.end(), [&](std::size_t i) {
            return l.edges[i].a == entry || l.edges[i].b == entry;
        });
        if (loops) {
            warn_shorter();
            return;
        }
        if (std::any_of(beyond.begin(), beyond.end(), [&l](std::size_t i) { return l.edges[i].pinned; })) {
            out.warnings.push_back(EditWarning::make(
                "warn-grade-pinned", {},
                "pinned track beyond the grade keeps its place; the plan is not shortened there"));
            warn_shorter();
            return;
        }
        l.edges[idx].geometry = g;
        // Zero for a straight. For an arc the heading at the far end changes along with the sweep,
        // and the track beyond has to turn by the same angle to stay tangent.
        const double rotation = norm_deg(after.heading - before.heading);
        const Vec2 shift = after.pos - before.pos;
        if (!beyond.empty()) {
            std::set<std::string> group;
            for (std::size_t i : beyond)
                group.insert(l.edges[i].id);
            Transform t;
            t.rotate_deg = rotation;
            t.pivot = before.pos;
            t.translate = shift;
            transform::transform(l, group, t);
            for (std::size_t i : beyond)
                if (std::find(out.changed.begin(), out.changed.end(), l.edges[i].id) == out.changed.end())
                    out.changed.push_back(l.edges[i].id);
        } else if (Node *n = node_by_id(l, far)) {
            n->pos.x = after.pos.x;
            n->pos.y = after.pos.y;
        }
    }
}

// Per turnout, the height of its node (0 without one).
std::vector<double> turnout_heights(const Layout &l) {
    // Listed in the order of l.turnouts. moved_turnouts pairs two such lists by position, so
    // turnouts must not be added or reordered between the two calls.
    std::vector<double> out;
    out.reserve(l.turnouts.size());
    for (const Turnout &t : l.turnouts) {
        const Node *n = node_by_id(l, t.node);
        out.push_back(n ? n->pos.z : 0.0);
    }
    return out;
}

// The turnouts whose node an edit moved from the heights `before`, with the change.
std::vector<std::pair<std::string, double>> moved_turnouts(const Layout &l, const std::vector<double> &before) {
    const std::vector<double> after = turnout_heights(l);
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i)
        if (std::abs(after[i] - before[i]) > 1e-9)
            out.emplace_back(l.turnouts[i].id, after[i] - before[i]);
    return out;
}

// The turnouts whose level stretches hold a run's first and last point, in
// the order the run meets them.
std::vector<std::string> turnouts_at_ends(const Layout &l, const TrackRun &run) {
    const grade::RunProfile p = grade::run_profile_blended(l, run);
    std::vector<std::string> out;
    if (p.points.empty())
        return out;
    // On a loop both ends can lie in the same blend, so a turnout already listed is not added
    // again.
    for (const std::size_t i : {std::size_t{0}, p.points.size() - 1})
        if (const auto b = p.points[i].blend; b && *b < p.blends.size())
            for (const std::string &t : p.blends[*b].turnouts)
                if (std::find(out.begin(), out.end(), t) == out.end())
                    out.push_back(t);
    return out;
}

// "t1", "t1 and t2", "t1, t2 and t3".
std::string names(const std::vector<std::string> &ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + ids[i];
    return out;
}

EditWarning held_warning(const std::string &from, const std::string &held, double pct, double set) {
    return EditWarning::make("warn-grade-held",
                             {{"from", IssueText{from}},
                              {"held", IssueText{held}},
                              {"g", IssueNum{pct, 1}},
                              {"set", IssueNum{set, 1}}},
                             fmt::format("the track from {} to {} gets {:.1f} %, steeper than the {:.1f} % set: "
                                         "{} holds its height",
                                         from, held, pct, set, held));
}

// A node id that no node has changes nothing; the answer says so, and
// names the nodes of an edge that has the id.
EditWarning no_node_warning(const Layout &l, const std::string &id) {
    if (const Edge *e = edge_by_id(l, id))
        return EditWarning::make(
            "warn-heights-edge-not-node",
            {{"node", IssueText{id}}, {"a", IssueText{e->a}}, {"b", IssueText{e->b}}},
            fmt::format(
                "no node {}: its height was not set ({} is an edge; its nodes are {} and {})", id,
                id, e->a, e->b));
    return EditWarning::make("warn-heights-no-node", {{"node", IssueText{id}}},
                             fmt::format("no node {}: its height was not set", id));
}

} // namespace

Result<EditOutcome> set_heights(Layout &l, const SetHeights &c) {
    std::vector<EditWarning> warnings;
    // A name without a node only adds a warning: set_node_height still runs for it, and the label
    // counts every entry given.
    for (const auto &[node, z] : c.nodes) {
        if (!node_by_id(l, node))
            warnings.push_back(no_node_warning(l, node));
        set_node_height(l, node, z);
    }
    EditOutcome o = EditOutcome::make(fmt::format("Set height of {} node(s)", c.nodes.size()))
                        .with_key("ed-heights", {{"n", count(c.nodes.size())}});
    o.warnings = std::move(warnings);
    return o;
}

// Moves whole pieces even when only some of their edges were named. Track next to them keeps its
// far ends but follows at the shared nodes, as set_node_height also writes the neighbours' edge
// ends.
Result<EditOutcome> raise(Layout &l, const Raise &c) {
    const std::set<std::string> pieces =
        transform::expand_to_pieces(l, std::set<std::string>(c.edges.begin(), c.edges.end()));
    // Each node is listed once. Two edges that share a node would otherwise lift it twice, 20 mm
    // instead of 10.
    std::vector<std::string> nodes;
    std::set<std::string> seen;
    for (const Edge &e : l.edges)
        if (pieces.contains(e.id))
            for (const std::string &n : {e.a, e.b})
                if (seen.insert(n).second)
                    nodes.push_back(n);
    for (const std::string &n : nodes) {
        const Node *node = node_by_id(l, n);
        set_node_height(l, n, (node ? node->pos.z : 0.0) + c.dz);
    }
    // A step down is named as the user asked for it, by its size.
    if (c.dz < 0)
        return EditOutcome::make(fmt::format("Lower by {} mm", -c.dz))
            .with_key("ed-lower", {{"mm", IssueNum{-c.dz, decimals_of(c.dz)}}});
    return EditOutcome::make(fmt::format("Raise by {} mm", c.dz))
        .with_key("ed-raise", {{"mm", IssueNum{c.dz, decimals_of(c.dz)}}});
}

// Sets heights on the run, follows the turnouts this moved into other runs, then fits the plan.
// The old turnout heights and grades have to be read before set_run_grade overwrites them, since
// both serve as the baseline afterwards.
Result<EditOutcome> set_grade(Layout &l, const SetGrade &c) {
    const auto run = grade::run_of_edge(l, c.edge);
    if (!run)
        return fail(no_run_text(l, c.edge));
    if (closed_loop(*run)) {
        // Its first and last point are one node: a missing height keeps that
        // node's, so the two ends asked for may still differ.
        const Node *at = node_by_id(l, run->nodes.front());
        const double now = at ? at->pos.z : 0.0;
        // With the node at 0, a start of 20 and no end asks for 20 and 0 at a single node, which
        // is refused. Equal values pass.
        const double from = c.start_z.value_or(now), to = c.end_z.value_or(now);
        if (from != to) {
            const std::vector<std::string> held = turnouts_at_ends(l, *run);
            if (held.empty())
                return fail("a closed loop without turnouts has no start and end: set heights on its "
                            "points in the profile instead");
            return fail(fmt::format("{} {} both ends of the run at one height, so it cannot climb from {:g} to "
                                    "{:g} mm: set heights on its points in the profile instead",
                                    names(held), held.size() == 1 ? "holds" : "hold", from, to));
        }
    }
    const std::vector<double> before = turnout_heights(l);
    std::map<std::string, double> was_pct; // per run, by its first edge
    // A run's first edge serves as its key, so the lookup below works as long as blend_beyond
    // reports runs starting at the same edge; one not found counts as 0 %.
    for (const TrackRun &r : grade::track_runs(l))
        if (!r.steps.empty())
            was_pct.emplace(r.steps.front().edge, grade::steepest_pct(l, r));
    grade::set_run_grade(l, *run, c.start_z, c.end_z);
    const double g = grade::steepest_pct(l, *run);
    EditOutcome o = grade_outcome(g);
    o.changed = run_edges(*run);
    const std::vector<grade::BlendedRun> beyond = grade::blend_beyond(l, moved_turnouts(l, before), *run);
    for (const grade::BlendedRun &b : beyond)
        append(o.changed, run_edges(b.run));
    // Per (moved turnout, held point), the steepest run between them.
    std::map<std::pair<std::string, std::string>, double> held;
    for (const grade::BlendedRun &b : beyond) {
        const double now = grade::steepest_pct(l, b.run);
        const auto was = b.run.steps.empty() ? was_pct.end() : was_pct.find(b.run.steps.front().edge);
        // Warns only when the run is now steeper than both the grade just set and its own earlier
        // grade. With 2.0 set, a run that went from 1.0 to 3.5 is reported, while one that eased
        // from 4.0 to 3.5 is not. The margin of 0.05 is half the last digit shown in the warning.
        if (b.held && now > std::max(g, was == was_pct.end() ? 0.0 : was->second) + 0.05) {
            double &worst = held[{b.from, *b.held}];
            worst = std::max(worst, now);
        }
    }
    // Plan lengths are fitted last, because horizontal_length needs the final heights of the runs.
    fit_plan_to_grade(l, *run, o);
    for (const grade::BlendedRun &b : beyond)
        fit_plan_to_grade(l, b.run, o);
    for (const auto &[ends, pct] : held)
        o.warnings.push_back(held_warning(ends.first, ends.second, pct, g));
    return o;
}

Result<EditOutcome> set_grade_between(Layout &l, const SetGradeBetween &c) {
    const auto path = grade::path_between(l, c.from, c.to);
    if (!path)
        return fail("no track a train can follow between the two points");
    auto runs = grade::grade_path(l, *path, c.start_z, c.end_z);
    if (!runs.ok())
        return runs.take_error();
    // The grade reported is the steepest of all runs that grade_path returns, which need not be
    // the average between the two points.
    double g = 0;
    for (const TrackRun &r : *runs)
        g = steeper(g, grade::steepest_pct(l, r));
    EditOutcome o = grade_outcome(g);
    for (const TrackRun &r : *runs) {
        append(o.changed, run_edges(r));
        fit_plan_to_grade(l, r, o);
    }
    return o;
}

// Works in two passes. All heights and locks are written first and only then is each run graded,
// so that a run with several of the points is graded once with all of them in place.
Result<EditOutcome> set_profile(Layout &l, const SetProfile &c) {
    for (const ProfilePoint &p : c.points) {
        const Edge *e = edge_by_id(l, p.at.edge);
        if (!e)
            return fail(fmt::format("no edge {}", p.at.edge));
        const std::string node = e->node_at(p.at.end);
        // The old lock goes first, so a node does not collect several. A point without a height
        // ends here and is left unlocked; one with a height becomes a fixed point.
        removal::remove_height_lock(l, node);
        if (p.z) {
            set_node_height(l, node, *p.z);
            l.height_locks.push_back(HeightLock{node, true, std::nullopt});
        }
    }
    const std::size_t n = c.points.size();
    EditOutcome o = EditOutcome::make(fmt::format("Heights at {} point(s)", n))
                        .with_key("ed-profile", {{"n", count(n)}});
    double g = 0;
    std::set<std::string> handled; // runs by their first edge
    // Heights and plan positions change below, the runs do not: found once.
    const std::vector<TrackRun> runs = grade::track_runs(l);
    for (const ProfilePoint &p : c.points) {
        const auto run = std::find_if(runs.begin(), runs.end(),
                                      [&p](const TrackRun &r) { return r.contains_edge(p.at.edge); });
        if (run == runs.end())
            return fail(no_run_text(l, p.at.edge));
        if (run->steps.empty() || !handled.insert(run->steps.front().edge).second)
            continue;
        grade::set_run_grade(l, *run, std::nullopt, std::nullopt);
        g = steeper(g, grade::steepest_pct(l, *run));
        append(o.changed, run_edges(*run));
        fit_plan_to_grade(l, *run, o);
    }
    // The steepest grade is known only now, so the plain label is replaced, while the values under
    // the key carry just the count.
    o.label = fmt::format("Heights at {} point(s), steepest {:.1f} %", n, g);
    return o;
}

Result<EditOutcome> refit(Layout &l, const Refit &c) {
    const auto run = grade::run_of_edge(l, c.edge);
    if (!run)
        return fail(no_run_text(l, c.edge));
    grade::refit_run(l, *run);
    EditOutcome o = EditOutcome::make("Smooth grade").with_key("ed-smooth", {});
    o.changed = run_edges(*run);
    return o;
}

Result<EditOutcome> lock_height(Layout &l, const LockHeight &c) {
    removal::remove_height_lock(l, c.node);
    // An entry in height_locks does not by itself mean a fixed height: a tangent alone is stored
    // with locked false. Without either, removing the old entry is the whole edit.
    if (c.locked || c.tangent)
        l.height_locks.push_back(HeightLock{c.node, c.locked, c.tangent});
    if (c.locked)
        return EditOutcome::make("Lock height").with_key("ed-lock-height", {});
    return EditOutcome::make("Unlock height").with_key("ed-unlock-height", {});
}

Result<EditOutcome> turnout_grade(Layout &l, const TurnoutGrade &c) {
    auto t = std::find_if(l.turnouts.begin(), l.turnouts.end(),
                          [&c](const Turnout &x) { return x.id == c.turnout; });
    if (t == l.turnouts.end())
        return fail("no such turnout");
    // Stores the allowance and grades nothing again; the heights of the track stay as they are.
    t->grade_allowance_pct = c.allowance_pct;
    return EditOutcome::make("Turnout grade allowance").with_key("ed-turnout-grade", {});
}

Result<EditOutcome> set_track_end(Layout &l, const SetTrackEnd &c) {
    auto t = std::find_if(l.track_ends.begin(), l.track_ends.end(),
                          [&c](const TrackEnd &x) { return x.node == c.node; });
    if (t == l.track_ends.end())
        return fail("not a track end");
    t->buffer = c.buffer;
    if (c.buffer)
        return EditOutcome::make("Buffer stop").with_key("ed-buffer", {});
    return EditOutcome::make("Open end").with_key("ed-open-end", {});
}

} // namespace cv::edit::layer_ops
