/*
 * Turns the facts gathered about the selection into a row of toolbar buttons, and a pressed button
 * into an edit, a tool call or a change of selection. `bar_buttons` computes a reason for each
 * button, empty when it can act, and `press_bar_button` then carries out the command. Both take
 * the same `BarFacts`, which should describe the editor's present selection, and share the helpers
 * for the height step and the shapeable edge so that they agree. Changes to the plan made directly
 * here go through `App::apply` as edit commands. Stepping a ring's stop stands apart: it alters
 * only the canvas state used for placing the part.
 */
#include "app/inspector/selection_bar.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/windows/window_id.hpp"
#include "app/canvas/tools/kits.hpp"
#include "app/canvas/track/connect.hpp"
#include "app/canvas/track/flex_handles.hpp"
#include "app/inspector/inspect.hpp"
#include "app/plan_objects/rotate.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui::inspect {

namespace {

using K = Selection::Kind;

// Takes the condition under which the button may act and returns the translated reason when it
// fails; no value means enabled.
std::optional<std::string> unless(bool ok, std::string_view reason_key) {
    if (ok)
        return std::nullopt;
    return i18n::tr(reason_key);
}

std::set<std::string> as_set(const std::vector<std::string> &ids) {
    return std::set<std::string>(ids.begin(), ids.end());
}

// The edge whose flex "Shape flex" would make shapeable: exactly one piece,
// and an edge of it from an imported plan that the edit library can adopt.
std::optional<std::string> shapeable_edge(const App &ed, const BarFacts &facts) {
    if (facts.pieces != 1)
        return std::nullopt;
    // The button's reason and its click both ask here, so the edge that enabled the button is
    // found the same way when it is pressed.
    return tools::first_adoptable_edge(ed.layout(), as_set(facts.edges));
}

double height_step(const App &ed) {
    return ed.layout().settings.limits().height_step_mm;
}

} // namespace

bool has_edit_target(const App &ed) {
    return rotate::edit_target(ed).has_value();
}

std::string bar_title(const App &ed, const BarFacts &facts) {
    // Track comes first: with pieces and a board both selected, the title counts the pieces.
    if (facts.any)
        return i18n::tr("bar-pieces", {{"n", double(facts.pieces)}});
    if (ed.selection.kind == K::Board)
        return i18n::tr("shape-board");
    if (ed.selection.kind == K::Drawing)
        return i18n::tr("shape-drawing");
    return i18n::tr("bar-nothing");
}

std::vector<BarButton> bar_buttons(const App &ed, const BarFacts &facts) {
    const bool end = ed.marked_end.has_value();
    // Both rotate buttons share this answer, which comes from the same `rotate` code that does the
    // turning.
    const auto turnable = unless(has_edit_target(ed), "bar-need-turnable");
    const auto &track = facts.need_track;
    const std::string mm = fmt::format("{:.0f}", height_step(ed));
    // A row leaves `label` empty when its key's text needs no arguments. Raise and Lower fill it
    // in, because their text contains the height step.
    struct Row {
        BarCommand command;
        const char *key;
        char32_t icon;
        const char *tip;
        const char *action;
        std::optional<std::string> reason;
        bool separator_before = false;
        std::string label = {};
    };
    // The order here is the order on the strip. Join has no reason and so stays enabled for any
    // selection. Turn accepts one piece, or a marked end while no track is selected: two pieces
    // plus a marked end leave it disabled. Rows given `track` take over the host's reason as it
    // stands.
    const Row rows[] = {
        {BarCommand::Rotate15, "act-rotate15", 0xE016, "bar-rotate-tip", "act-rotate15", turnable},
        {BarCommand::Rotate90, "insp-rotate90", 0xE094, "bar-rotate-tip", "act-rotate90", turnable},
        {BarCommand::Mirror, "insp-mirror", 0xED6A, "bar-mirror-tip", nullptr, track},
        {BarCommand::Turn, "insp-turn", 0xE83C, "insp-turn-tip", "act-turn",
         unless(facts.pieces == 1 || (!facts.any && end), "bar-need-one")},
        {BarCommand::ShapeFlex, "bar-shape-flex", 0xEB00, "bar-shape-flex-tip", nullptr,
         unless(shapeable_edge(ed, facts).has_value(), "bar-need-imported-flex")},
        {BarCommand::Join, "bar-join", 0xE2E6, "act-join", "act-join", std::nullopt, true},
        {BarCommand::Detach, "insp-detach", 0xE2E4, "insp-detach-tip", nullptr, track},
        {BarCommand::Strand, "insp-strand", 0xE39C, "bar-strand-tip", nullptr, track, true},
        {BarCommand::Between, "sel-between", 0xE278, "sel-between-tip", nullptr,
         unless(facts.pieces == 2, "bar-need-two")},
        {BarCommand::SelectNone, "act-select-none", 0xE69E, "bar-select-none-tip",
         "act-select-none", unless(facts.any || facts.shape || end, "bar-need-anything")},
        {BarCommand::Raise, "bar-raise", 0xE522, "bar-height-tip", "act-raise",
         unless(facts.any || end, "bar-need-track-or-end"), true,
         i18n::tr("bar-raise", {{"mm", mm}})},
        {BarCommand::Lower, "bar-lower", 0xE51C, "bar-height-tip", "act-lower",
         unless(facts.any || end, "bar-need-track-or-end"), false,
         i18n::tr("bar-lower", {{"mm", mm}})},
        {BarCommand::Parallel, "insp-parallel", 0, "bar-parallel-tip", nullptr, track, true},
        {BarCommand::SaveCombination, "combo-save", 0xE0EA, "combo-save-tip", nullptr, track},
        {BarCommand::Delete, "act-delete", 0xE4A6, "bar-delete-tip", "act-delete",
         unless(facts.any || facts.shape, "bar-need-track-or-shape"), true},
        {BarCommand::DeleteClose, "insp-delete-close", 0xE530, "insp-delete-close-tip", nullptr,
         track},
    };
    std::vector<BarButton> out;
    out.reserve(std::size(rows));
    for (const Row &r : rows) {
        BarButton b;
        b.command = r.command;
        b.key = r.key;
        b.icon = r.icon;
        b.label = r.label.empty() ? i18n::tr(r.key) : r.label;
        b.tip = i18n::tr(r.tip);
        // The pointer is tested because rows without a shortcut hold null here; their `action`
        // stays empty.
        if (r.action)
            b.action = action_by_key(r.action);
        b.reason = r.reason;
        b.separator_before = r.separator_before;
        out.push_back(std::move(b));
    }
    return out;
}

// Expects a button whose reason was empty, with the facts it was built from. Several cases hand
// `facts.edges` to a command without checking again that there is any track.
void press_bar_button(App &ed, const BarFacts &facts, BarCommand command) {
    const double step = height_step(ed);
    switch (command) {
    case BarCommand::Rotate15:
        (void)rotate::turn_selection(ed, 15);
        break;
    case BarCommand::Rotate90:
        (void)rotate::turn_selection(ed, 90);
        break;
    case BarCommand::Mirror: {
        edit::Mirror m;
        // The edge ids are copied, since `facts` is constant and the command is moved into
        // `apply`.
        m.edges = facts.edges;
        (void)ed.apply(edit::EditCommand(std::move(m)));
        break;
    }
    case BarCommand::Turn:
        // The ring is tried first, and only when that reports false is the piece itself turned, so
        // one click never does both.
        if (!turn_on_ring(ed, true))
            tools::turn_piece(ed);
        break;
    case BarCommand::ShapeFlex:
        if (auto edge = shapeable_edge(ed, facts))
            tools::adopt_flex(ed, *edge);
        break;
    case BarCommand::Join:
        tools::join_near_gap(ed);
        break;
    case BarCommand::Detach: {
        edit::Unjoin u;
        u.edges = facts.edges;
        (void)ed.apply(edit::EditCommand(std::move(u)));
        break;
    }
    case BarCommand::Strand:
        // Only the selection changes, replaced by the track connected to it; no edit is applied to
        // the plan.
        ed.selected_edges =
            edit::transform::connected_track(ed.layout(), as_set(facts.edges), false);
        break;
    case BarCommand::Between:
        // Without exactly the pair this helper looks for, the click does nothing.
        if (auto two = two_selected_pieces(ed))
            select_between(ed, two->first, two->second);
        break;
    case BarCommand::SelectNone:
        ed.clear_selection();
        break;
    case BarCommand::Raise:
        tools::raise_selection(ed, step);
        break;
    case BarCommand::Lower:
        tools::raise_selection(ed, -step);
        break;
    case BarCommand::Parallel:
        break; // the menu button opens its menu itself
    case BarCommand::SaveCombination:
        open_window(ed, WindowId::SaveCombination);
        break;
    case BarCommand::Delete: {
        // Track takes precedence and ends the case, so a board or drawing selected along with it
        // is not removed by the same click.
        if (facts.any) {
            edit::Delete d;
            d.edges = facts.edges;
            (void)ed.apply(edit::EditCommand(std::move(d)));
            break;
        }
        const Selection::Kind kind = ed.selection.kind;
        // Stays empty for any kind other than a board or a drawing, and then nothing is applied.
        std::optional<edit::EditCommand> cmd;
        if (kind == K::Board)
            cmd = edit::EditCommand(edit::RemoveBoard{ed.selection.index});
        else if (kind == K::Drawing)
            cmd = edit::EditCommand(edit::RemoveDrawing{ed.selection.index});
        // The selection holds an index, which after a removal could name the next object or none,
        // so it is cleared. When the edit fails the object is still there and stays selected.
        if (cmd && ed.apply(std::move(*cmd)).ok())
            ed.selection = Selection{};
        break;
    }
    case BarCommand::DeleteClose: {
        edit::Delete d;
        d.edges = facts.edges;
        // This flag is the one difference from deleting track with the plain button; boards and
        // drawings are not handled here.
        d.close_up = true;
        (void)ed.apply(edit::EditCommand(std::move(d)));
        break;
    }
    }
}

bool step_ring_stop(Editor &ed, std::string_view system, std::string_view part_no, bool forward) {
    // A part that is not found, has no definition or has no ring geometry returns false before any
    // stored choice is touched.
    auto found = ed.edit_session().library().find_part(system, part_no);
    if (!found || !found->def)
        return false;
    auto ring = edit::turntable::ring_geometry(*found->def);
    if (!ring)
        return false;
    const auto stops = edit::turntable::ring_stops(*found->def, *ring, edit::turntable::kStops);
    // At least 1, so the remainders below never divide by zero; with no stops the index simply
    // becomes 0.
    const int n = std::max<int>(1, static_cast<int>(stops.size()));
    // The choice placing a ring part consults (parts.cpp): an index into
    // the part's occupied stops.
    int &s = ed.canvas_state().part_turns[PartKey{std::string(system), std::string(part_no)}];
    // Wraps at both ends: with 4 stops, forward from 3 gives 0 and back from 0 gives (0 + 4 - 1) %
    // 4 = 3. The inner remainder brings an index beyond the count into range first, so back from 7
    // gives (3 + 3) % 4 = 2.
    s = forward ? (s + 1) % n : ((s % n) + n - 1) % n;
    return true;
}

} // namespace cv::gui::inspect
