/*
 * Reads the pending state of the canvas (the drag, the selected edges, the marked end) for the
 * status line, and carries out the steps that act on it. For a drag, drag_kind and move_snap_hint
 * reduce the state to plain values, which drag_hint turns into text without seeing the canvas.
 * Stepping the marked end writes the canvas state directly, while raising track goes through the
 * editor's commands. Open ends are computed anew from the layout on each call, so a marked end
 * that is gone is noticed at the next step.
 */
#include "app/canvas/tools/pending.hpp"

#include <algorithm>
#include <cmath>

#include "app/canvas/track/flex_handles.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/index.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

namespace {

const Node *find_node(const Layout &l, std::string_view id) {
    auto it =
        std::find_if(l.nodes.begin(), l.nodes.end(), [&](const Node &n) { return n.id == id; });
    return it == l.nodes.end() ? nullptr : &*it;
}

// An end the tools may use: its node exists and no shown edge hides it.
bool usable(const Editor &ed, const EdgeEnd &end) {
    std::optional<std::string> node = end_node(ed.layout(), end);
    return node && find_node(ed.layout(), *node) &&
           !ed.canvas_state().hidden_nodes.contains(*node);
}

// The selection as the flex tools see it: one flex track, or exactly one
// piece with an edge that could be adopted as flex.
bool selection_is_flex(const Editor &ed) {
    return tools::selected_flex(ed).has_value();
}
// The selection must not be empty, since its first edge is dereferenced; selected_flex_hint
// returns early for that case. Comparing whole sets refuses both a part of a piece and two pieces
// together: if the piece is {a, b}, then {a} and {a, b, c} both fail.
bool selection_adoptable(const Editor &ed) {
    const Layout &l = ed.layout();
    const std::set<std::string> &selected = ed.canvas_state().selected_edges;
    const std::vector<std::string> piece = piece_edges(l, *selected.begin());
    return std::set<std::string>(piece.begin(), piece.end()) == selected &&
           tools::any_adoptable(selected, l, tracklib::Library::global());
}

} // namespace

std::vector<NearGap> gaps_of(const Layout &l) {
    return find_gaps(l);
}

namespace tools {

std::optional<std::string> selected_flex_hint(const Editor &ed) {
    if (ed.canvas_state().selected_edges.empty())
        return std::nullopt;
    if (selection_is_flex(ed))
        return i18n::tr("hint-flex-selected");
    if (selection_adoptable(ed))
        return i18n::tr("hint-imported-flex");
    return std::nullopt;
}

DragKind drag_kind(const CanvasState &app) {
    const Drag &d = app.drag;
    if (d.as<Drag::Pan>())
        return DragKind::Pan;
    if (d.as<Drag::Band>())
        return DragKind::Band;
    if (d.as<Drag::Move>())
        return DragKind::Move;
    if (d.as<Drag::Handle>())
        return DragKind::Handle;
    // A drag of any other kind reads as None, just as no drag does, and so gets no hint.
    return DragKind::None;
}

std::optional<SnapHint> move_snap_hint(const CanvasState &app) {
    const Drag::Move *m = app.drag.as<Drag::Move>();
    if (!m || !m->snap)
        return std::nullopt;
    const MoveSnap &s = *m->snap;
    // The values are copied out, so the hint stays valid after the drag has changed or ended.
    return SnapHint{s.plate, s.joins, s.gap_mm, s.angle_deg, s.pos};
}

std::optional<std::string> drag_hint(DragKind kind, const std::optional<SnapHint> &snap) {
    if (kind == DragKind::Band)
        return i18n::tr("hint-band");
    if (kind != DragKind::Move)
        return std::nullopt;
    // A move that has found nothing to snap to still gets a text, unlike the kinds turned away
    // above.
    if (!snap)
        return i18n::tr("hint-moving");
    const std::string deg = i18n::fmt_decimal(snap->angle_deg, 1);
    if (snap->plate)
        return i18n::tr("hint-snap-plate", {{"plate", *snap->plate}, {"deg", deg}});
    const std::string mm = i18n::fmt_decimal(snap->gap_mm, 1);
    return i18n::tr(snap->joins ? "hint-snap-join" : "hint-snap-far", {{"mm", mm}, {"deg", deg}});
}

void cycle_current_end(Editor &ed, bool backwards) {
    std::optional<EdgeEnd> &marked_end = ed.canvas_state().marked_end;
    std::vector<OpenEnd> ends = open_end_poses(ed.layout());
    // Unusable ends go before the sort and the search, so a marked end that has since been hidden
    // is not found below and stepping starts over.
    std::erase_if(ends, [&](const OpenEnd &e) { return !usable(ed, e.end); });
    std::stable_sort(ends.begin(), ends.end(), [](const OpenEnd &a, const OpenEnd &b) {
        return a.pos.x != b.pos.x ? a.pos.x < b.pos.x : a.pos.y < b.pos.y;
    });
    if (ends.empty()) {
        marked_end.reset();
        return;
    }
    // With no marked end, or one no longer in the list, stepping lands on the first end in either
    // direction.
    std::size_t next = 0;
    if (marked_end) {
        auto it = std::find_if(ends.begin(), ends.end(),
                               [&](const OpenEnd &e) { return e.end == *marked_end; });
        if (it != ends.end()) {
            const auto i = static_cast<std::size_t>(it - ends.begin());
            // Wraps at both sides. With three ends, forward from index 2 gives 0 and backwards
            // from 0 gives 2; the case of 0 is split off because the index is unsigned and i - 1
            // would wrap to a huge number.
            next = backwards ? (i == 0 ? ends.size() - 1 : i - 1) : (i + 1) % ends.size();
        }
    }
    marked_end = ends[next].end;
}

void raise_selection(Editor &ed, double dz) {
    const CanvasState &canvas = ed.canvas_state();
    if (!canvas.selected_edges.empty()) {
        edit::Raise r;
        r.edges.assign(canvas.selected_edges.begin(), canvas.selected_edges.end());
        r.dz = dz;
        (void)ed.apply(edit::EditCommand(std::move(r)));
        return;
    }
    if (!canvas.marked_end)
        return;
    std::optional<std::string> node = end_node(ed.layout(), *canvas.marked_end);
    if (!node)
        return;
    const Node *n = find_node(ed.layout(), *node);
    edit::SetHeights h;
    // This command takes a height, not a difference, so dz is added to the node's present z: 20 mm
    // with dz -5 gives 15. A node that is not found counts as 0.
    h.nodes = {{*node, (n ? n->pos.z : 0.0) + dz}};
    (void)ed.apply(edit::EditCommand(std::move(h)));
}

std::optional<OpenEnd> open_end_near(const Editor &ed, Vec2 point, double radius) {
    std::optional<OpenEnd> best;
    double best_d = radius;
    for (OpenEnd &e : open_end_poses(ed.layout())) {
        const double d = std::hypot(e.pos.x - point.x, e.pos.y - point.y);
        // The second test admits an end lying exactly on the radius, but only while nothing has
        // been found. With radius 10 and two ends at 10, the first is taken and the second, being
        // no nearer, is not.
        if (d < best_d || (!best && d == best_d)) {
            best_d = d;
            best = std::move(e);
        }
    }
    return best;
}

} // namespace tools

} // namespace cv::gui
