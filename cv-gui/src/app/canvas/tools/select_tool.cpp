/*
 * Defines the Select tool: what a click selects, which hint is shown and what typed digits mean. A
 * click goes first to click, which handles track and open ends; where that returns false, as a
 * single click does in developer mode, plan_click selects the object under the pointer instead.
 * The two write different state, click the selected edges, their anchor and the marked end,
 * plan_click mainly the object selection. New track selections pass through the editor's
 * editable_ids, so edges it leaves out are not selected.
 */
#include "app/canvas/tools/select_tool.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "app/canvas/tools/canvas_click.hpp"
#include "app/canvas/tools/gesture.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/canvas/tools/pick.hpp"
#include "app/canvas/tools/typed.hpp"
#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/core/editor.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/sections.hpp"

namespace cv::gui {

namespace {

// One piece can consist of several edges, and selecting works on whole pieces, so a clicked edge
// is widened to all of its piece.
std::set<std::string> piece_of(const Layout &l, std::string_view edge) {
    const std::vector<std::string> ids = piece_edges(l, edge);
    return {ids.begin(), ids.end()};
}

// A triple click takes the connected track, a double click the run, a
// click near an open end makes it current, else the piece is selected
// (Shift: the track between, Ctrl: added or removed). Outside developer
// mode the click ends here.
bool click(Editor &ed, const ToolClick &c) {
    CanvasState &canvas = ed.canvas_state();
    const CanvasInput &in = c.in;
    const Vec2 p = c.at;
    const std::optional<OpenEnd> &end = c.end;
    const Layout &l = ed.layout();
    const double r = tools::pick_radius_mm(canvas);
    const std::optional<std::size_t> piece = tools::piece_index_at(ed, p, r);
    // The triple and double clicks return true in developer mode too, unlike the single click at
    // the end. Without a piece under the pointer they are handled as single clicks.
    if (piece && in.clicks == 3) {
        const std::string &id = l.edges[*piece].id;
        canvas.selected_edges =
            ed.editable_ids(edit::transform::connected_track(l, piece_of(l, id), false));
        return true;
    }
    if (piece && in.clicks == 2) {
        // An edge without a run falls through and the double click acts as a single one. A run may
        // cover just some edges of a piece, so its edges are expanded to whole pieces.
        if (auto run = grade::run_of_edge(l, piece_edges(l, l.edges[*piece].id).front())) {
            std::set<std::string> ids;
            for (const RunStep &s : run->steps)
                ids.insert(s.edge);
            canvas.selected_edges = ed.editable_ids(edit::transform::expand_to_pieces(l, ids));
            return true;
        }
    }
    // The end is tested before the piece, because a click near an open end usually hits its track
    // as well. Marking the end leaves the selected edges alone.
    if (end) {
        canvas.marked_end = end->end;
    } else if (!piece) {
        // A click on empty plan clears the selection even with Shift or Ctrl held.
        ed.clear_selection();
    } else {
        const std::set<std::string> clicked = piece_of(l, l.edges[*piece].id);
        const std::string first = piece_edges(l, l.edges[*piece].id).front();
        // The anchor counts only while it is still selected. Without such an anchor a Shift click
        // goes on to the last two branches and adds or removes the piece as Ctrl does. Shift does
        // not move the anchor here, so further Shift clicks measure from the same piece.
        if (in.shift && canvas.select_anchor && canvas.selected_edges.contains(*canvas.select_anchor)) {
            // The track between replaces the selection; when no route exists the selection stays
            // and only the status line changes.
            if (auto between = tools::path_edges(l, *canvas.select_anchor, first))
                canvas.selected_edges = ed.editable_ids(*between);
            else
                ed.core_state().status = i18n::tr("sel-between-none");
        } else if (!in.shift && !in.command) {
            canvas.select_anchor = first;
            canvas.selected_edges = ed.editable_ids(clicked);
        } else if (std::all_of(clicked.begin(), clicked.end(), [&](const std::string &id) {
                       return canvas.selected_edges.contains(id);
                   })) {
            // Removal needs every edge of the piece to be selected: with edges a and b and only a
            // selected, the click adds b instead. The anchor is not reset, but the check in the
            // Shift branch ignores it once its edge is gone.
            for (const std::string &id : clicked)
                canvas.selected_edges.erase(id);
        } else {
            canvas.select_anchor = first;
            for (const std::string &id : ed.editable_ids(clicked))
                canvas.selected_edges.insert(id);
        }
    }
    return !ed.core_state().developer;
}

// What the gesture stage left: the object under the pointer.
void plan_click(Editor &ed, Vec2 c, bool) {
    CanvasState &canvas = ed.canvas_state();
    const double p = canvas_click::pick_radius(canvas);
    const std::optional<pick::PieceAt> piece = pick::piece(ed, c, p);
    // The order of the tests below decides between overlapping objects, with the track itself last
    // so that what sits on it can be reached. Turnouts and track ends also get a wider reach: at a
    // pick radius of 10 mm they are found within 12 and 15 mm.
    const std::optional<std::string> turnout = pick::turnout(ed, c, 1.2 * p);
    const Layout &l = ed.layout();
    using K = Selection::Kind;
    if (turnout) {
        canvas.selection = Selection{K::Turnout, *turnout, 0};
    } else if (auto s = pick::point_sensor(ed, c, p)) {
        canvas.selection = Selection{K::PointSensor, *s, 0};
    } else if (auto g = pick::gap(l, ed.drawn_plan(), c, p)) {
        canvas.selection = Selection{K::Gap, *g, 0};
    } else if (auto end = pick::track_end(ed, c, 1.5 * p)) {
        canvas.selection = Selection{K::TrackEnd, *end, 0};
    } else if (piece) {
        // A section covering the clicked spot takes precedence over its piece, which is why the
        // distance along the edge is needed.
        if (const Section *s = section_at(l, piece->edge, piece->at)) {
            canvas.selection = Selection{K::Section, s->id, 0};
        } else {
            canvas.selection = Selection{K::Piece, piece->edge, 0, piece->at};
            // Outside developer mode the select gesture has taken every
            // click before this one; the piece becomes the selected track
            // here so that the watching clients hear of it.
            if (!ed.core_state().developer)
                canvas.selected_edges =
                    ed.editable_ids(edit::transform::expand_to_pieces(l, {piece->edge}));
        }
    } else {
        canvas.selection = Selection{};
    }
}

std::string_view hint(const Editor &ed) {
    const CanvasState &canvas = ed.canvas_state();
    // An empty plan comes first, as the other hints speak of things that it does not have.
    if (ed.layout().edges.empty())
        return "hint-first-piece";
    // The marked end is mentioned only while no track is selected, matching typed, where selected
    // track also outranks it.
    if (canvas.marked_end && canvas.selected_edges.empty())
        return "hint-add-end";
    if (canvas.selection.kind == Selection::Kind::Board ||
        canvas.selection.kind == Selection::Kind::Drawing)
        return "hint-shape";
    return "hint-select";
}

std::optional<TypedKind> typed(const Editor &ed) {
    // Several of these states can hold at once, so the order settles what the digits mean. A
    // running move comes first: the dragged track is usually selected too, and would otherwise
    // turn the number into an angle.
    const CanvasState &canvas = ed.canvas_state();
    if (tools::drag_kind(canvas) == tools::DragKind::Move)
        return TypedKind::Distance;
    if (!canvas.selected_edges.empty())
        return TypedKind::Turn;
    if (canvas.marked_end)
        return TypedKind::Height;
    if (tools::object_turnable(ed))
        return TypedKind::Turn;
    return std::nullopt;
}

} // namespace

ToolSpec select_tool() {
    return ToolSpec{
        .tool = Tool::Select,
        .label_key = "tool-select",
        .tip_key = "tool-select-tip",
        .icon = 0xE1DC,
        .action = Action::ToolSelect,
        .picks = true,
        .reshapes_flex = [](const Editor &) { return true; },
        .hint = &hint,
        .rule_hint = [](const Editor &ed) { return tools::selected_flex_hint(ed); },
        .typed = &typed,
        .click = &click,
        .plan_click = &plan_click,
    };
}

} // namespace cv::gui
