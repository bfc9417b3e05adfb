/*
 * Carries out the commands that set properties of placed track, replace the plan's list of
 * reference parts, or turn a placed piece. The marking commands share one path: the given edges
 * are widened to whole pieces, a small lambda changes each edge, and an outcome with label and
 * message key is returned. Turning works differently: it deletes the piece and lays it again from
 * its altered record, so everything needed from the old piece is read before the deletion.
 */
#include "ops/attribute_commands.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "cv/base/text.hpp"
#include "ops/add_piece.hpp"
#include "ops/bridge_kits.hpp"
#include "ops/piece_commands.hpp"
#include "ops/transform.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::edit {

namespace command {

std::set<std::string> mark_pieces(Layout &l, const std::vector<std::string> &edges,
                                  const std::function<void(Edge &)> &mark) {
    // The set also removes repeated ids, so an edge named twice is still marked once per record.
    std::set<std::string> wide =
        transform::expand_to_pieces(l, std::set<std::string>(edges.begin(), edges.end()));
    for (Edge &e : l.edges)
        if (wide.contains(e.id))
            mark(e);
    return wide;
}

} // namespace command

namespace {

EditOutcome plain(std::string label, std::string key) {
    return EditOutcome::make(std::move(label)).with_key(std::move(key), {});
}

} // namespace

Result<EditOutcome> set_track_class_op(Layout &l, const SetTrackClass &c) {
    std::optional<TrackClass> cls = c.track_class;
    // Main track is stored as no class, so the two can't differ in the layout.
    if (cls == TrackClass::main)
        cls.reset();
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.track_class = cls; });
    return plain("Set the track class", "ed-track-class");
}

Result<EditOutcome> set_support_op(Layout &l, const SetSupport &c) {
    if (c.support && !bridges::as_bridge_kit(tracklib::kits::find_kit(c.support->maker, c.support->part_no)))
        return fail(c.support->maker + " " + c.support->part_no + " is no bridge or ramp piece in the library");
    command::mark_pieces(l, c.edges, [&](Edge &e) {
        // Both fields are set together, so clearing the support also takes away the bridge mark,
        // even one that was set without a kit.
        e.support = c.support;
        e.bridge = c.support.has_value();
    });
    if (!c.support)
        return plain("Take off the bridge", "ed-no-bridge");
    const std::string kit = c.support->maker + " " + c.support->part_no;
    return EditOutcome::make("On " + kit).with_key("ed-support", {{"kit", IssueText{kit}}});
}

Result<EditOutcome> set_ballast_op(Layout &l, const SetBallast &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.ballast = c.ballast; });
    return plain("Ballast", "ed-ballast");
}

Result<EditOutcome> set_sleepers_op(Layout &l, const SetSleepers &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.sleepers = c.sleepers; });
    return plain("Sleepers", "ed-sleepers");
}

Result<EditOutcome> set_rails_op(Layout &l, const SetRails &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.rails = c.rails; });
    return plain("Rails", "ed-rails");
}

Result<EditOutcome> set_bridge_op(Layout &l, const SetBridge &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) {
        e.bridge = c.bridge;
        if (!c.bridge)
            e.support.reset();
    });
    return c.bridge ? plain("Put on a bridge", "ed-bridge") : plain("Take off the bridge", "ed-no-bridge");
}

Result<EditOutcome> set_reference_parts_op(Layout &l, const SetReferenceParts &c) {
    std::vector<RefPart> kept;
    // Trimming serves the test only; a kept entry goes in with its part number as typed, in the
    // given order.
    for (const RefPart &p : c.parts)
        if (!trim_unicode(p.part_no).empty())
            kept.push_back(p);
    l.settings.reference_parts = std::move(kept);
    return plain("Reference parts list", "ed-reference-parts");
}

Result<EditOutcome> turn_piece_op(Layout &l, const tracklib::Library &lib, const TurnPiece &c) {
    const std::string piece(piece_id_of(c.edge));
    auto added = std::find_if(l.plan_edits.added.begin(), l.plan_edits.added.end(),
                              [&](const AddedPiece &a) { return a.id == piece; });
    // Only pieces with a record can be laid again, as the record holds the system, part, port and
    // place that `add_piece` needs.
    if (added == l.plan_edits.added.end())
        return fail("only pieces placed in the editor can be turned");
    auto def = add_piece::library_piece(lib, added->system, added->part_no);
    if (!def)
        return fail("part not in the library");
    const auto ends = static_cast<std::size_t>(
        std::count_if(def->points.begin(), def->points.end(), [](const auto &p) { return p.connect; }));
    // With one end the next port would be the same port again, and turning would change nothing.
    if (ends < 2)
        return fail("this part has one end only");

    // Joined nodes: the piece's nodes where track of another piece ends too.
    const std::vector<std::string> own = piece_edges(l, c.edge);
    const std::set<std::string> own_set(own.begin(), own.end());
    std::set<std::string> nodes;
    for (const Edge &e : l.edges)
        if (own_set.contains(e.id)) {
            nodes.insert(e.a);
            nodes.insert(e.b);
        }
    // Nodes of this piece that edges outside it also use. Two edges of the piece meeting at a node
    // don't count as a join.
    std::set<std::string> joined;
    for (const Edge &e : l.edges)
        if (!own_set.contains(e.id))
            for (const std::string *n : {&e.a, &e.b})
                if (nodes.contains(*n))
                    joined.insert(*n);
    std::optional<std::string> attach;
    if (added->at)
        attach = end_node(l, *added->at);
    // For a piece laid at a free pose `attach` is empty, so any join refuses the turn; for an
    // attached piece the join at its own place is allowed.
    for (const std::string &n : joined)
        if (!attach || n != *attach)
            return fail("the piece is joined at more than one end: detach it first");
    if (added->at && joined.empty())
        return fail("the piece is no longer attached where it was placed");

    // Read before the deletion, which takes the edge away; the new edges get this layer at the
    // end, whatever `add_piece` gave them.
    const Edge *given = edge_by_id(l, c.edge);
    const std::string layer = given ? given->layer : std::string();
    // A copy, because `added` points into the list of records that the deletion and the new
    // placement work on.
    AddedPiece turned = *added;
    // Goes round the connection points: with three ends, ports run 0, 1, 2 and back to 0.
    turned.port = (turned.port + 1) % ends;
    // The point that stays put while the piece turns, passed on when the new ends are worked out.
    std::optional<Vec2> anchor;
    if (turned.at) {
        if (auto p = end_pose(l, *turned.at))
            anchor = Vec2{p->x, p->y};
    } else if (turned.pose) {
        anchor = turned.pose->pos;
    }

    // Has to come first: `add_piece` refuses an id whose edges still exist, and an attached piece
    // needs its end open again.
    CV_TRY(delete_piece(l, c.edge));
    CV_ASSIGN_OR_RETURN(std::vector<std::string> made, add_piece::add_piece(l, lib, turned));
    const std::set<std::string> made_set(made.begin(), made.end());
    for (Edge &e : l.edges)
        if (made_set.contains(e.id))
            e.layer = layer;

    EditOutcome out = EditOutcome::make("Turn " + turned.part_no)
                          .with_key("ed-turn", {{"part", IssueText{turned.part_no}}});
    out.new_ends = command::piece_new_ends(l, made, anchor);
    out.changed = std::move(made);
    return out;
}

} // namespace cv::edit
