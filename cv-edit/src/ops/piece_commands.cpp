/*
 * Lays library pieces and adjusts placed ones, then reports what changed. Both add_piece overloads
 * run place_piece, which asks a TrackIndex for ids, poses and joins when given one and otherwise
 * works from the layout alone. The order there matters: the anchor is read, the piece is laid, its
 * ends are joined to nearby track, and only then are the ends still open listed. Either way the
 * list passes through report_order, so both follow the same rules.
 */
#include "ops/piece_commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ops/add_piece.hpp"
#include "ops/join.hpp"
#include "ops/join_new_piece.hpp"
#include "orders.hpp"
#include "ops/piece_values.hpp"
#include "checks/play.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/layout/join.hpp"
#include "indexed_pieces.hpp"
#include "open_end_index.hpp"
#include "track_index.hpp"

namespace cv::edit::command {

namespace {

// Only what follows the last dot counts: "p7.straight" and an undotted "p7" are straight,
// "p7.branch" is not. The npos test comes first because npos + 1 wraps to 0.
bool straight_road(std::string_view edge_id) {
    auto dot = edge_id.rfind('.');
    return dot == std::string_view::npos || edge_id.substr(dot + 1) == "straight";
}

// The open ends of the piece, listed in the order of the open-end nodes,
// put in the order of the report.
std::vector<EdgeEnd> report_order(std::vector<detail::PosedEnd> listed, std::optional<Vec2> anchor) {
    struct Candidate {
        EdgeEnd end;
        double distance = 0;
        bool straight = false;
    };
    std::vector<Candidate> found;
    for (detail::PosedEnd &p : listed) {
        // Without an anchor the distance stays 0, so the test below drops every end and the report
        // is empty. Written as a negation, that test also drops a NaN distance.
        double d = anchor ? Vec2::distance(*anchor, Vec2{p.pose.x, p.pose.y}) : 0.0;
        if (!(d > 0.001))
            continue;
        bool straight = straight_road(p.end.edge);
        found.push_back(Candidate{std::move(p.end), d, straight});
    }
    // Straight ends at 50 and 100 mm and a branch at 200 mm come out as 100, 50, 200. Ends equal
    // in both respects keep their listed order.
    std::stable_sort(found.begin(), found.end(), [](const Candidate &x, const Candidate &y) {
        if (x.straight != y.straight)
            return x.straight;
        return order::total_less(y.distance, x.distance);
    });
    std::vector<EdgeEnd> out;
    out.reserve(found.size());
    for (Candidate &c : found)
        out.push_back(std::move(c.end));
    return out;
}

Result<EditOutcome> place_piece(Layout &l, const tracklib::Library &lib, const AddPiece &cmd,
                                detail::TrackIndex *index) {
    AddedPiece piece;
    piece.id = index ? index->next_piece_id() : next_piece_id(l);
    piece.system = cmd.system;
    piece.part_no = cmd.part_no;
    piece.at = cmd.at;
    piece.port = static_cast<std::size_t>(cmd.port);
    piece.pose = cmd.pose;
    piece.z = cmd.z;

    // Settled before the piece is laid, while the end it attaches to is still as the command names
    // it. If that end has no pose, cmd.pose is not tried instead and no new ends are reported.
    std::optional<Vec2> anchor;
    if (cmd.at) {
        if (auto p = index ? index->end_pose(l, *cmd.at) : end_pose(l, *cmd.at))
            anchor = Vec2{p->x, p->y};
    } else if (cmd.pose) {
        anchor = cmd.pose->pos;
    }

    CV_ASSIGN_OR_RETURN(std::vector<std::string> made,
                        index ? add_piece::add_piece(l, lib, piece, *index)
                              : add_piece::add_piece(l, lib, piece));

    // Joining does not change which systems the layout uses; they are
    // looked up once a joint's play is wanted.
    std::optional<std::vector<std::string>> systems;
    // The spelled-out return type hands back a reference, not a copy. Without an index it refers
    // to the optional above, filled on the first call and reused for later joints.
    auto systems_used_now = [&](const Layout &x) -> const std::vector<std::string> & {
        if (index)
            return index->systems_used(x, lib);
        if (!systems)
            systems = systems_used(x, lib);
        return *systems;
    };
    auto edge_play = [&](const Layout &x, const Edge &e) {
        tracklib::JointPlay p = play::edge_play(x, lib, e, systems_used_now(x));
        return Play{p.mm, p.deg};
    };
    const std::set<std::string> piece_edges(made.begin(), made.end());
    std::vector<JoinRecord> joins =
        index ? join_new_piece(
                    l, piece_edges,
                    [&](const Layout &x, const std::set<std::string> &edges, double mm) {
                        return index->close_end_pairs(x, edges, mm);
                    },
                    edge_play, [&](Layout &x, const plan_edit::Bridge &b) { return index->join_ends(x, b); })
              : join_new_piece(l, piece_edges, join::close_end_pairs, edge_play);

    EditOutcome out = EditOutcome::make("Add " + cmd.part_no)
                          .with_key("ed-add", {{"part", IssueText{cmd.part_no}}});
    out.warnings = join_warnings(joins);
    // Listed after the joins, so an end just joined no longer counts as open, and before made is
    // moved away below, since piece_new_ends still reads it.
    out.new_ends = index ? report_order(index->open_ends_on(l, piece_edges), anchor)
                         : piece_new_ends(l, made, anchor);
    out.changed = std::move(made);
    return out;
}

} // namespace

std::vector<EdgeEnd> piece_new_ends(const Layout &l, const std::vector<std::string> &edges,
                                    std::optional<Vec2> anchor) {
    const std::vector<std::string> nodes = open_end_nodes(l);
    const detail::OpenEndIndex index(l, nodes);
    std::vector<detail::PosedEnd> listed;
    for (const std::string &node : nodes) {
        auto end = index.open_end_at(node);
        if (!end || std::find(edges.begin(), edges.end(), end->edge) == edges.end())
            continue;
        auto pose = index.end_pose(*end);
        if (!pose)
            continue;
        listed.push_back({std::move(*end), *pose});
    }
    return report_order(std::move(listed), anchor);
}

Result<EditOutcome> add_piece(Layout &l, const tracklib::Library &lib, const AddPiece &cmd) {
    return place_piece(l, lib, cmd, nullptr);
}

Result<EditOutcome> add_piece(Layout &l, const tracklib::Library &lib, const AddPiece &cmd,
                              detail::TrackIndex &index) {
    return place_piece(l, lib, cmd, &index);
}

Result<EditOutcome> set_piece_values(Layout &l, const tracklib::Library &lib,
                                     const SetPieceValues &cmd) {
    // The part number is copied before the edit, so the label does not depend on what the edit
    // does to the edge. An unknown edge leaves it empty and raises no error here.
    std::string part;
    if (const Edge *e = edge_by_id(l, cmd.edge))
        part = e->source.part_no;
    CV_ASSIGN_OR_RETURN(piece_values::Changed done,
                        piece_values::set_piece_values(l, lib, cmd.edge, cmd.values));
    EditOutcome out =
        EditOutcome::make("Adjust " + part).with_key("ed-adjust", {{"part", IssueText{part}}});
    out.changed = std::move(done.edges);
    if (!done.let_go.empty())
        out.warnings.push_back(EditWarning::make(
            "warn-joints-let-go", {{"n", IssueNum{static_cast<double>(done.let_go.size()), 0}}},
            fmt::format("{} joint(s) let go where an end moved", done.let_go.size())));
    return out;
}

} // namespace cv::edit::command
