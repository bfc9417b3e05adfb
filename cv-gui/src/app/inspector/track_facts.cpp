/*
 * Gathers what the selected edges have in common or add up to, and keeps the result in a memo
 * owned by the caller. The memo is reused while editor, selection serial and facts serial all
 * match; otherwise the facts are gathered again.
 */
#include "app/inspector/track_facts.hpp"

#include <algorithm>

#include "app/canvas/view/selection_facts.hpp"
#include "app/core/editor.hpp"
#include "cv/layout/layers.hpp"

namespace cv::gui::inspect {

TrackFacts find_track_facts(const Editor &ed) {
    TrackFacts out;
    const Layout &l = ed.layout();
    out.ids = ed.canvas_state().selected_edges.ids();
    const std::vector<const Edge *> edges = edges_of(l, out.ids);
    // The list can hold null entries, which add neither length nor level.
    for (const Edge *e : edges)
        if (e) {
            out.total_mm += e->length_mm;
            LevelKey level = edge_level(l, *e);
            if (std::find(out.levels.begin(), out.levels.end(), level) == out.levels.end())
                out.levels.push_back(std::move(level));
        }
    out.tunnel = flag_state(edges, Flag::Tunnel);
    out.catenary = catenary_state(l, edges);
    out.closure = flag_state(edges, Flag::Closure);
    out.span_labels = span_kit_labels(l, out.ids);
    // The condition on template_index ends the search at the first matching template.
    for (std::size_t i = 0; i < l.templates.size() && !out.template_index; ++i)
        if (template_has_piece(l.templates[i], out.ids))
            out.template_index = i;
    return out;
}

std::shared_ptr<const TrackFacts> track_facts(TrackFactsMemo &m, const Editor &ed) {
    const std::uint64_t serial = ed.selection_facts().serial;
    const std::uint64_t selection = ed.canvas_state().selected_edges.serial();
    if (m.found && m.editor == &ed && m.selection == selection && m.serial == serial)
        return m.facts;
    // A new object replaces the old one instead of being written over, so a caller still holding
    // the earlier pointer keeps reading unchanged facts.
    m.facts = std::make_shared<const TrackFacts>(find_track_facts(ed));
    m.editor = &ed;
    m.selection = selection;
    m.serial = serial;
    m.found = true;
    return m.facts;
}

} // namespace cv::gui::inspect
