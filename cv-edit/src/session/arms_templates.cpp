#include "session/arms.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "ops/add_piece.hpp"
#include "ops/combos.hpp"
#include "ops/join.hpp"
#include "ops/templates.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::arms {

namespace {

// The pieces behind the edge ids, each once, in order.
std::vector<std::string> pieces_of(const std::vector<std::string> &edge_ids) {
    std::vector<std::string> out;
    for (const std::string &id : edge_ids) {
        std::string piece(piece_id_of(id));
        if (std::find(out.begin(), out.end(), piece) == out.end())
            out.push_back(std::move(piece));
    }
    return out;
}

Result<EditOutcome> apply_template_op(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                      const ApplyTemplate &c) {
    const TemplateGenerator *g = ext.generator_by_id(c.generator);
    if (!g)
        return fail(fmt::format("no template {}", c.generator));
    CV_ASSIGN_OR_RETURN(EditOutcome out, g->generate(l, lib, c.at, c.pose, c.params));
    if (g->editable())
        l.templates.push_back({next_free_id("tpl", l.templates), c.generator, c.params, c.at, c.pose,
                               pieces_of(out.changed)});
    return out;
}

// An edge of the piece to delete it by: the piece id itself, else its first "<piece>.<road>".
std::string edge_of_piece(const Layout &l, const std::string &piece) {
    for (const Edge &e : l.edges)
        if (piece_id_of(e.id) == piece)
            return e.id;
    return piece;
}

// Where a placed template stands now, read before its pieces are taken out:
// it may have been moved since it was laid, and track joined to it.
struct Standing {
    std::optional<EdgeEnd> foot_joint; // the end of other track at its first piece's start
    std::optional<Pose> foot;          // that start and the heading the template leaves it at
    double foot_z_mm = 0;              // the height of that start
    std::vector<EdgeEnd> joints;       // ends of other track at its other ends
};

Standing standing_of(const Layout &l, const PlacedTemplate &placed) {
    Standing s;
    const std::set<std::string_view> own(placed.pieces.begin(), placed.pieces.end());
    auto is_own = [&](const Edge &e) { return own.contains(piece_id_of(e.id)); };
    const Edge *first = placed.pieces.empty() ? nullptr : edge_by_id(l, edge_of_piece(l, placed.pieces.front()));
    std::optional<EdgeEnd> start;
    if (first) {
        // The start is the end of the first piece that the second does not share.
        const Edge *second = placed.pieces.size() > 1 ? edge_by_id(l, edge_of_piece(l, placed.pieces[1])) : nullptr;
        const bool b_shared = second && (first->b == second->a || first->b == second->b);
        const bool a_shared = second && (first->a == second->a || first->a == second->b);
        start = EdgeEnd{first->id, a_shared && !b_shared ? End::B : End::A};
        if (auto p = end_pose(l, *start)) {
            s.foot = Pose{{p->x, p->y}, join::normalise(p->heading + 180)};
            s.foot_z_mm = p->z;
        }
    }
    const std::optional<std::string> start_node = start ? end_node(l, *start) : std::nullopt;
    std::set<std::string_view> nodes;
    for (const Edge &e : l.edges)
        if (is_own(e)) {
            nodes.insert(e.a);
            nodes.insert(e.b);
        }
    for (const Edge &e : l.edges) {
        if (is_own(e))
            continue;
        for (End end : {End::A, End::B}) {
            const std::string &n = e.node_at(end);
            if (!nodes.contains(n))
                continue;
            if (start_node && n == *start_node && !s.foot_joint)
                s.foot_joint = EdgeEnd{e.id, end};
            else
                s.joints.push_back(EdgeEnd{e.id, end});
        }
    }
    return s;
}

// The edges `laid` and their nodes `dz` mm higher.
void raise_laid(Layout &l, const std::vector<std::string> &laid, double dz) {
    const std::set<std::string_view> ids(laid.begin(), laid.end());
    std::set<std::string> nodes;
    for (Edge &e : l.edges)
        if (ids.contains(e.id)) {
            e.height_a += dz;
            e.height_b += dz;
            nodes.insert(e.a);
            nodes.insert(e.b);
        }
    for (Node &n : l.nodes)
        if (nodes.contains(n.id))
            n.pos.z += dz;
}

// Joins each of `joints` (ends of other track) to an open end of the pieces
// `laid` that lies there within the plan's tolerance; a joint that finds
// none is left open, and the outcome says so.
void rejoin(Layout &l, const tracklib::Library &lib, const std::vector<EdgeEnd> &joints, EditOutcome &out) {
    for (const EdgeEnd &j : joints) {
        std::optional<EndPose> at = end_pose(l, j);
        const std::optional<std::string> node = end_node(l, j);
        if (!at || !node || !open_end_at(l, *node))
            continue;
        bool kept = false;
        for (const std::string &laid : out.changed)
            for (End end : {End::A, End::B}) {
                if (kept)
                    continue;
                const EdgeEnd mine{laid, end};
                const std::optional<std::string> n = end_node(l, mine);
                if (!n || !open_end_at(l, *n))
                    continue;
                auto gap = join::measure_gap(l, j, mine);
                if (gap.ok() && gap->within_tolerance && join::join_ends(l, lib, j, mine).ok())
                    kept = true;
            }
        if (!kept)
            out.warnings.push_back(EditWarning::make(
                "warn-template-joint-open",
                {{"end", IssueText{fmt::format("{}.{}", j.edge, json::name(j.end))}},
                 {"x", IssueNum{at->x, 0}},
                 {"y", IssueNum{at->y, 0}}},
                fmt::format("{}.{} at {:.0f}, {:.0f} is no longer joined: the changed template has no end there",
                            j.edge, json::name(j.end), at->x, at->y)));
    }
}

Result<EditOutcome> update_template_op(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                       const UpdateTemplate &c) {
    auto rec = std::find_if(l.templates.begin(), l.templates.end(),
                            [&](const PlacedTemplate &t) { return t.id == c.id; });
    if (rec == l.templates.end())
        return fail(fmt::format("no template {}", c.id));
    PlacedTemplate placed = *rec;
    const TemplateGenerator *g = ext.generator_by_id(placed.generator);
    if (!g)
        return fail(fmt::format("no generator {}", placed.generator));
    // Laid again where it stands now, from the track its foot is joined
    // to, not where it was first laid.
    const Standing standing = standing_of(l, placed);
    for (const std::string &piece : placed.pieces) {
        auto deleted = delete_piece(l, edge_of_piece(l, piece));
        if (!deleted.ok())
            return fail(deleted.error());
    }
    std::erase_if(l.templates, [&](const PlacedTemplate &t) { return t.id == c.id; });
    if (standing.foot_joint && end_pose(l, *standing.foot_joint)) {
        placed.at = standing.foot_joint;
        placed.pose.reset();
    } else if (standing.foot) {
        placed.at.reset();
        placed.pose = standing.foot;
    }
    CV_ASSIGN_OR_RETURN(EditOutcome out, g->generate(l, lib, placed.at, placed.pose, c.params));
    // A template laid at a pose starts at height 0: one that stood higher
    // (raised, or laid at an end since taken away) is raised as it stood.
    if (!placed.at && standing.foot_z_mm != 0)
        raise_laid(l, out.changed, standing.foot_z_mm);
    rejoin(l, lib, standing.joints, out);
    placed.params = c.params;
    placed.pieces = pieces_of(out.changed);
    l.templates.push_back(std::move(placed));
    out.label = fmt::format("Change {}", out.label);
    return out;
}

Result<EditOutcome> place_combination_op(Layout &l, const tracklib::Library &lib, const Extensions &,
                                         const PlaceCombination &c) {
    CV_ASSIGN_OR_RETURN(std::vector<std::string> edges,
                        combos::place_combination(l, lib, c.combination, c.at, c.pose, c.z));
    EditOutcome out = EditOutcome::make(fmt::format("Place {}", c.combination.name))
                          .with_key("ed-place", {{"name", IssueText{c.combination.name}}});
    out.changed = std::move(edges);
    return out;
}

} // namespace

Result<EditOutcome> run(Layout &l, const OpContext &cx, const ApplyTemplate &c) {
    return apply_template_op(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const UpdateTemplate &c) {
    return update_template_op(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const PlaceCombination &c) {
    return place_combination_op(l, cx.lib, cx.ext, c);
}

} // namespace cv::edit::arms
