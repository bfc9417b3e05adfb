/*
 * Turns a plan point and a radius into the ids of what lies there, testing against the plan as
 * drawn and then naming the hit from the layout. The two are matched by index, so the lookups that
 * go from one to the other check the bounds first. Each function returns nothing on a miss and
 * changes no state, and hover_label builds its text on the result of piece.
 */
#include "app/canvas/tools/pick.hpp"

#include <fmt/format.h>

#include "app/core/editor.hpp"
#include "app/canvas/tools/canvas_pick.hpp"
#include "app/canvas/view/node_pick.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/canvas/view/piece_path.hpp"
#include "app/palette/part_names.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui::pick {

namespace {

// The index of the first edge with this id.
std::optional<std::size_t> edge_index(const Layout &l, std::string_view id) {
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        if (l.edges[i].id == id)
            return i;
    return std::nullopt;
}

} // namespace

std::optional<PieceAt> piece(const Editor &ed, Vec2 p, double radius) {
    const Layout &l = ed.layout();
    const DrawnPlan &d = ed.drawn_plan();
    // One scan: the nearest within the radius exists only when a first
    // within it does, so a miss needs no second pass over every path.
    const std::optional<view::PieceHit> hit =
        view::first_piece_within(d.paths, d.pickable, p, radius, d.pick_bounds());
    // The hit's index counts drawn paths; the bound check drops one that has no edge in the
    // present layout.
    if (!hit || hit->index >= l.edges.size())
        return std::nullopt;
    return PieceAt{l.edges[hit->index].id, hit->along};
}

std::optional<std::string> turnout(const Editor &ed, Vec2 p, double radius) {
    const Layout &l = ed.layout();
    // Run mode is passed on because it has a say in which turnouts the search finds.
    auto hit = view::nearest_turnout(l, ed.drawn_plan(), p, radius, ed.run_state().run_mode);
    if (!hit || hit->turnout >= l.turnouts.size())
        return std::nullopt;
    return l.turnouts[hit->turnout].id;
}

std::optional<std::pair<EdgeEnd, std::string>> open_end(const Editor &ed, Vec2 p, double radius) {
    const Layout &l = ed.layout();
    // Only nodes that are open ends are offered to the search, so a nearer joined node cannot hide
    // one. The node found is then turned back into the edge end that callers work with.
    std::optional<NodeHit> hit = nearest_node(ed, p, radius, open_end_nodes(l));
    if (!hit)
        return std::nullopt;
    std::optional<EdgeEnd> end = open_end_at(l, hit->node);
    if (!end)
        return std::nullopt;
    return std::pair{*end, hit->node};
}

std::optional<std::string> point_sensor(const Editor &ed, Vec2 p, double radius) {
    const Layout &l = ed.layout();
    const auto &paths = ed.drawn_plan().paths;
    for (const PointSensor &s : l.point_sensors) {
        // Sensors name their edge by id while paths go by index, hence the lookup; a sensor whose
        // edge is gone or not yet drawn is skipped.
        std::optional<std::size_t> e = edge_index(l, s.edge);
        if (!e || *e >= paths.size())
            continue;
        // The first match wins, not the nearest: with radius 10 and sensors at 9 and 2 mm, the one
        // at 9 is returned if it comes first in the layout. One at exactly 10 is missed.
        if (Vec2::distance(paths[*e].point_at(s.offset_mm), p) < radius)
            return s.id;
    }
    return std::nullopt;
}

std::optional<std::string> track_end(const Editor &ed, Vec2 p, double radius) {
    auto hit = view::nearest_track_end(ed.layout(), ed.drawn_plan(), p, radius);
    if (!hit)
        return std::nullopt;
    return hit->node;
}

std::optional<BoardSideAt> board_side(const Editor &ed, Vec2 p, double radius) {
    const Layout &l = ed.layout();
    auto hit = canvas::nearest_board_edge(
        l, [&](std::size_t b) { return shapes::board_pickable(l, b); }, p, radius);
    if (!hit)
        return std::nullopt;
    return BoardSideAt{hit->board, hit->edge, hit->distance};
}

std::optional<std::string> hover_label(const Editor &ed, Vec2 p, double radius,
                                       const std::vector<std::string> &systems) {
    std::optional<PieceAt> at = piece(ed, p, radius);
    if (!at)
        return std::nullopt;
    const Edge *e = edge_by_id(ed.layout(), at->edge);
    if (!e)
        return std::nullopt;
    const std::string &part = e->source.part_no;
    // Developer mode returns before the library is searched, as its label needs no name.
    if (ed.core_state().developer)
        return fmt::format("{} ({}) {:.0f}/{:.0f} mm", e->id, part, at->at, e->length_mm);
    std::string name;
    // The first system that knows the part decides the name, so the order of the systems matters
    // when two share a part number. If none knows it, the label is the part number and two
    // trailing blanks.
    for (const std::string &system : systems) {
        auto found = ed.edit_session().library().find_part(system, part);
        if (found && found->entry) {
            name = part_name_text(found->entry->description);
            break;
        }
    }
    return fmt::format("{}  {}", part, name);
}

} // namespace cv::gui::pick
