/*
 * Finds flex pieces bent tighter than the plan's minimum radius and makes a warning of each. One
 * pass holds no state and measures afresh; the keeper compares a flex's record and two end poses
 * with those of its last call and measures only where they differ. Both skip a flex that has a
 * guide edge and build the warning with the same helper. The keeper's lookups and string views
 * into the edge ids last for one call, while what it keeps between calls is its own copies.
 */
#include "checks/flex_radius.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"
#include "edge_lookup.hpp"

namespace cv::edit::checks {

namespace {

Issue radius_issue(const Layout &l, const FlexEdit &f, const Edge *first, std::string_view first_id,
                   double r_mm) {
    const double min = l.settings.limits().min_radius_mm;
    // With no edge to name, the warning goes to the flex edit's own id.
    Issue i = Issue::make(Severity::warning, first_id.empty() ? f.id : std::string(first_id),
                          fmt::format("flex radius {:.0f} mm below the minimum {:.0f} mm", r_mm, min))
                  .with_check("radius")
                  .with_key("issue-flex-radius", {{"r", IssueNum{r_mm, 0}}, {"min", IssueNum{min, 0}}});
    // Without an edge the warning still goes out, only with no place; otherwise it sits at the
    // middle of the nominal length.
    if (first)
        i.at = first->point_3d_at(first->length_mm * 0.5);
    return i;
}

// The plan's flex edges by flex: the first one's id (as `flex_edges`
// lists them, in the plan's order) and whether any of them is a guide's.
struct FlexEdges {
    std::string_view first;
    bool guide = false;
};

// `FlexEdit::start_pose` and `end_pose`, the edges and nodes looked up.
struct Poses {
    const EdgeLookup &edges;
    const NodeLookup &nodes;

    std::optional<EndPose> at(const EdgeEnd &end) const {
        const Edge *e = edges.find(end.edge);
        if (!e)
            return std::nullopt;
        // Headings point out of the edge at either end: one straight edge heading 0 gives 0 at B
        // and 180 at A. The sum is not wrapped, so 270 at A becomes 450.
        const double heading = end.end == End::B ? pose_at(e->geometry, e->length_mm).heading
                                                 : pose_at(e->geometry, 0).heading + 180.0;
        const Node *n = nodes.find(e->node_at(end.end));
        if (!n)
            return std::nullopt;
        return EndPose{n->pos.x, n->pos.y, heading, n->pos.z};
    }
    std::optional<EndPose> start(const FlexEdit &f) const {
        if (f.free_start) {
            const Node *n = nodes.find(f.start_node_id());
            // A free start has a pose even when its node is missing; the height is then 0.
            return EndPose{f.free_start->x, f.free_start->y, f.free_start->heading, n ? n->pos.z : 0.0};
        }
        return at(f.from);
    }
    std::optional<EndPose> end(const FlexEdit &f) const {
        if (f.to)
            return at(*f.to);
        if (!f.free_end)
            return std::nullopt;
        double z = 0;
        if (const Node *n = nodes.find(f.end_node_id())) {
            z = n->pos.z;
        } else {
            // A free end without a node takes the height of the start, and fails if the start has
            // no pose.
            const std::optional<EndPose> s = start(f);
            if (!s)
                return std::nullopt;
            z = s->z;
        }
        // Turned round to agree with `at`, whose heading at a joined end points out of the
        // neighbour and back into the flex.
        return EndPose{f.free_end->x, f.free_end->y, f.free_end->heading + 180.0, z};
    }
};

} // namespace

std::vector<Issue> flex_radius_issues(const Layout &l) {
    const double min = l.settings.limits().min_radius_mm;
    std::vector<Issue> out;
    for (const FlexEdit &f : l.plan_edits.flex) {
        std::vector<std::string> edges = flex_edges(l, f.id);
        bool guide = std::any_of(edges.begin(), edges.end(), [&](const std::string &id) {
            const Edge *e = edge_by_id(l, id);
            return e && e->guide;
        });
        if (guide)
            continue;
        auto m = flex_shape::measure(l, f);
        // Written as a negation so that a radius that is not a number is passed over instead of
        // reported.
        if (!m || !(m->min_radius_mm < min))
            continue;
        const Edge *first = edges.empty() ? nullptr : edge_by_id(l, edges.front());
        out.push_back(radius_issue(l, f, first, edges.empty() ? std::string_view() : edges.front(),
                                   m->min_radius_mm));
    }
    return out;
}

std::vector<Issue> FlexRadiusKeeper::issues(const Layout &l) {
    measured_ = 0;
    if (l.plan_edits.flex.empty()) {
        kept_.clear();
        return {};
    }
    const double min = l.settings.limits().min_radius_mm;
    const EdgeLookup edges(l);
    const NodeLookup nodes(l);
    const Poses poses{edges, nodes};
    std::unordered_map<std::string_view, FlexEdges> of_flex;
    for (const Edge &e : l.edges) {
        if (!e.is_flex())
            continue;
        FlexEdges &f = of_flex[piece_id_of(e.id)];
        if (f.first.empty())
            f.first = e.id;
        // The first edge of that id, as `edge_by_id` finds it.
        if (const Edge *same = edges.find(e.id); same && same->guide)
            f.guide = true;
    }
    // Gathered apart from `kept_` and swapped in at the end, so records of deleted flexes, and of
    // those that turned into guides, fall away.
    std::unordered_map<std::string, Radius> now;
    now.reserve(l.plan_edits.flex.size());
    std::vector<Issue> out;
    for (const FlexEdit &f : l.plan_edits.flex) {
        const auto flex = of_flex.find(f.id);
        const FlexEdges found = flex == of_flex.end() ? FlexEdges{} : flex->second;
        if (found.guide)
            continue;
        Radius r;
        r.start = poses.start(f);
        r.end = poses.end(f);
        const auto kept = kept_.find(f.id);
        // Two missing ends compare equal as well, so a flex that could not be measured is not
        // tried again until something about it changes.
        if (kept != kept_.end() && kept->second.start == r.start && kept->second.end == r.end &&
            kept->second.edit == f) {
            r = std::move(kept->second);
            // The record has been moved from, so it must go: a second flex with the same id would
            // otherwise be compared with an emptied one.
            kept_.erase(kept);
        } else {
            ++measured_;
            r.edit = f;
            if (r.start && r.end)
                if (const std::optional<FlexMeasure> m = flex_shape::measure(*r.start, *r.end, f))
                    r.min_mm = m->min_radius_mm;
        }
        // The limit is not part of the kept record. The radius is compared with it anew on each
        // call, so a changed minimum takes effect without measuring.
        if (r.min_mm && *r.min_mm < min)
            out.push_back(radius_issue(l, f, found.first.empty() ? nullptr : edges.find(found.first), found.first,
                                       *r.min_mm));
        now.insert_or_assign(f.id, std::move(r));
    }
    kept_ = std::move(now);
    return out;
}

} // namespace cv::edit::checks
