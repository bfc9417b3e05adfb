/*
 * Derives what the interface needs to know about the selected edges and keeps it until the
 * selection or plan changes. The selected ids are resolved to edge pointers once, and the counts,
 * the flex track and the box all come from that list. The memoised entry point compares its keys
 * first and runs the full search only on a mismatch. Its reference points into the memo, so a
 * later refresh changes what it shows.
 */
#include "app/canvas/view/selection_facts.hpp"

#include <algorithm>
#include <limits>

#include "app/core/editor.hpp"
#include "app/inspector/inspect.hpp"
#include "cv/layout/join.hpp"

namespace cv::gui {

namespace {

// The selection bar's count: plan pieces, flex tracks and loose edges
// counted apart, so that equal texts of different kinds stay two.
std::size_t bar_pieces_of(const std::vector<const Edge *> &edges) {
    std::set<std::string> pieces;
    for (const Edge *e : edges) {
        if (!e)
            continue;
        // The first match decides, so an edge with both a plan piece and a flex id counts as a
        // piece. Edges sharing a text collapse in the set: three edges of one flex count as one.
        if (auto p = plan_piece(*e))
            pieces.insert("piece " + p->fmt());
        else if (auto f = flex_id(*e))
            pieces.insert("flex " + *f);
        else
            pieces.insert("edge " + e->id);
    }
    return pieces.size();
}

std::optional<FlexEdit> flex_of(const Layout &l, const std::vector<const Edge *> &edges) {
    std::set<std::string> ids;
    for (const Edge *e : edges)
        if (e)
            if (std::optional<std::string> f = flex_id(*e))
                ids.insert(*f);
    // Edges without a flex id were passed over, so one flex selected along with other track still
    // qualifies; two different flexes do not.
    if (ids.size() != 1)
        return std::nullopt;
    for (const FlexEdit &f : l.plan_edits.flex)
        if (f.id == *ids.begin())
            return f;
    return std::nullopt;
}

// The box of five points along each edge; as the screen is the plan
// shifted and scaled by a positive zoom, its screen box is this box's image.
std::optional<SelectionFacts::Box> outline_of(const std::vector<const Edge *> &edges) {
    if (edges.empty())
        return std::nullopt;
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0;
    for (const Edge *e : edges) {
        // One id without an edge drops the whole box, not just its share.
        if (!e)
            return std::nullopt;
        for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const Vec2 p = e->pose_at(f * e->length_mm).pos;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y);
        }
    }
    return SelectionFacts::Box{x0, x1, y0};
}

} // namespace

SelectionFacts find_selection_facts(const Editor &ed) {
    SelectionFacts out;
    const Layout &l = ed.layout();
    out.edges = inspect::edges_of(l, ed.canvas_state().selected_edges);
    out.pieces = inspect::piece_count(out.edges);
    out.bar_pieces = bar_pieces_of(out.edges);
    out.flex = flex_of(l, out.edges);
    out.outline = outline_of(out.edges);
    return out;
}

const SelectionFacts &selection_facts(SelectionMemo &m, const Editor &ed) {
    const Layout &l = ed.layout();
    const std::uint64_t layout_revision = ed.core_state().layout_revision;
    const std::uint64_t selection = ed.canvas_state().selected_edges.serial();
    // The facts hold raw edge pointers, so the address and size of the edge storage belong to the
    // key besides the revision.
    if (m.found && m.layout == &l && m.revision == layout_revision &&
        m.edge_data == l.edges.data() && m.edge_count == l.edges.size() &&
        m.selection == selection)
        return m.facts;
    // Taken before the facts are replaced, because a fresh search returns serial 0. The first
    // search gives 1, the next 2.
    const std::uint64_t serial = m.facts.serial + 1;
    m.facts = find_selection_facts(ed);
    m.facts.serial = serial;
    m.layout = &l;
    m.revision = layout_revision;
    m.edge_data = l.edges.data();
    m.edge_count = l.edges.size();
    m.selection = selection;
    m.found = true;
    return m.facts;
}

} // namespace cv::gui
