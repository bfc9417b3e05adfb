/*
 * Lays track piece by piece, each joined to the open end the one before it left. The builder's
 * `end` carries the chain from call to call: while it is empty a piece is placed at the start
 * pose, and after each piece it moves to that piece's far end. Curves first pick the port that
 * turns the wanted way and then take the same path as any other part. Edges and pieces laid are
 * collected along the way, and a finished piece can be asked for the open end of one of its roads.
 */
#include "ops/templates.hpp"

#include <fmt/format.h>

#include "ops/add_piece.hpp"
#include "ops/connect.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit {

namespace {

// An edge that names no leg counts as not diverging.
bool on_diverging_road(const Layout &l, const EdgeEnd &end) {
    const Edge *e = cv::edge_by_id(l, end.edge);
    return e && e->source.leg && *e->source.leg != "straight";
}

} // namespace

Result<std::string> ChainBuilder::append(std::string_view part_no, std::size_t port) {
    std::string id = next_piece_id(layout);
    AddedPiece piece;
    piece.id = id;
    piece.system = system;
    piece.part_no = std::string(part_no);
    piece.port = port;
    std::string entry;
    if (end) {
        piece.at = *end;
        // Read before the piece is added, because it is the node the new edges are compared with
        // afterwards.
        std::optional<std::string> node = cv::end_node(layout, *end);
        if (!node)
            return fail("end vanished");
        entry = *node;
    } else {
        piece.pose = Pose{start_pos, start_heading};
        piece.z = start_z;
        std::optional<tracklib::PartDef> def = add_piece::library_piece(library, system, part_no);
        if (!def)
            return fail(fmt::format("no part {}", part_no));
        std::vector<std::size_t> connecting;
        for (std::size_t i = 0; i < def->points.size(); ++i)
            if (def->points[i].connect)
                connecting.push_back(i);
        if (connecting.empty())
            return fail(fmt::format("part {} has no connection points", part_no));
        // The port counts connecting points only and wraps around: with points 0 and 2 connecting,
        // port 3 gives 3 % 2 = 1, hence node n2.
        entry = fmt::format("{}:n{}", id, connecting[port % connecting.size()]);
    }
    auto added = add_piece::add_piece(layout, library, piece);
    if (!added.ok())
        return fail(added.error());
    std::optional<EdgeEnd> next;
    for (const std::string &edge_id : *added) {
        changed.push_back(edge_id);
        const Edge *e = cv::edge_by_id(layout, edge_id);
        // Only edges that touch the entry lead on from the chain; their other end is the
        // candidate.
        if (!e || (e->a != entry && e->b != entry))
            continue;
        std::optional<EdgeEnd> far = open_end_at(layout, e->a == entry ? e->b : e->a);
        // The first open end found is kept unless it lies on a diverging road and a later one does
        // not, so a turnout is continued along its straight road.
        if (far && (!next || (on_diverging_road(layout, *next) && !on_diverging_road(layout, *far))))
            next = far;
    }
    pieces.push_back(id);
    // Empty when the piece left no open end, as after a buffer stop.
    end = next;
    return id;
}

Result<std::string> ChainBuilder::append_curve(std::string_view part_no, bool right) {
    SolveOptions only;
    only.only = {std::string(part_no)};
    std::size_t port = 0;
    // Takes the first move that turns the wanted way, a positive turn being to the right; port 0
    // stays if there is none.
    for (const connect::PieceMove &m : connect::candidates(library, system, only))
        if ((m.turn > 0) == right) {
            port = m.port;
            break;
        }
    return append(part_no, port);
}

std::optional<EdgeEnd> ChainBuilder::leg_end(std::string_view piece, std::string_view road) const {
    const Edge *e = cv::edge_by_id(layout, fmt::format("{}.{}", piece, road));
    if (!e)
        return std::nullopt;
    // The road's `b` end is tried first, and `a` serves when `b` is already joined.
    std::optional<EdgeEnd> found = open_end_at(layout, e->b);
    if (!found)
        found = open_end_at(layout, e->a);
    if (found && cv::edge_by_id(layout, found->edge))
        return found;
    return std::nullopt;
}

} // namespace cv::edit
