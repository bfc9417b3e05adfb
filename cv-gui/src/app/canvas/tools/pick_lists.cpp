/*
 * Builds the rows of the bridge-kit list and places the chosen bridge or signal on an edge. Both
 * placements fill in a command, clamp its offset to the edge and hand it to place_and_select,
 * which applies it and selects the new record. That record is recognised by comparing the ids
 * before and after the command, so ids must be unique within a list.
 */
#include "app/canvas/tools/pick_lists.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "app/core/texts.hpp"
#include "app/core/editor.hpp"
#include "app/plan_objects/signals_edit.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/geom.hpp"

namespace cv::gui {

namespace {

// The id of the first record of `list` that was not among `before`.
template <class T>
std::optional<std::string> first_new(const std::vector<T> &list, const std::set<std::string> &before) {
    for (const T &x : list)
        if (!before.contains(x.id))
            return x.id;
    return std::nullopt;
}

template <class T> std::set<std::string> ids_of(const std::vector<T> &list) {
    std::set<std::string> out;
    for (const T &x : list)
        out.insert(x.id);
    return out;
}

// Applies `cmd` and selects the record it added to `list`, as `kind`.
template <class T, class Command>
bool place_and_select(Editor &ed, Command cmd, const std::vector<T> &(*list)(const Layout &),
                      Selection::Kind kind) {
    // The list is passed as a function so that it can be read again after the command, from the
    // layout as it then stands. The ids are copied because the command changes the list.
    const std::set<std::string> before = ids_of(list(ed.layout()));
    if (!ed.apply(edit::EditCommand(std::move(cmd))).ok())
        return false;
    // With {a, b} before and {a, b, c} after, c is selected. If no new id turns up, the selection
    // stays as it was and the call still reports success.
    if (std::optional<std::string> id = first_new(list(ed.layout()), before)) {
        ed.canvas_state().selection = Selection{kind, *id, 0, 0};
        // Selected track is dropped so that the new object alone is selected.
        ed.canvas_state().selected_edges.clear();
    }
    return true;
}

const std::vector<Bridge> &bridges_of(const Layout &l) {
    return l.bridges;
}
const std::vector<Signal> &signals_of(const Layout &l) {
    return l.signals;
}

} // namespace

std::vector<KitRow> bridge_kit_rows() {
    std::vector<KitRow> out;
    for (const auto &[maker, kit] : edit::bridges::bridge_kits())
        out.push_back({maker, kit->part_no,
                       fmt::format("{} {} {} · {} mm", maker, kit->part_no, kit_name_text(*kit),
                                   i18n::fmt_decimal(kit->size_mm[0], 0)),
                       kit_note_text(kit->note)});
    return out;
}

std::string signal_kind_key(SignalKind kind) {
    return "sig-kind-" + std::string(json::name(kind));
}

double offset_on_edge(const Layout &l, std::string_view edge, double at) {
    const Edge *e = edge_by_id(l, edge);
    const double len = e ? length(e->geometry) : 0;
    // On an edge of 200 mm, 250 becomes 200 and -5 becomes 0. The inner max keeps the upper bound
    // from falling below the lower one, for which std::clamp is undefined.
    return std::clamp(at, 0.0, std::max(len, 0.0));
}

bool place_bridge_kit(Editor &ed, const KitRow &kit, std::string_view edge, double at) {
    edit::PlaceBridge cmd;
    cmd.bridge.kit = KitRef{kit.maker, kit.part_no};
    cmd.bridge.edge = std::string(edge);
    // The menu's position is clamped against the layout as it is now, since the edge may have
    // changed since the menu was opened.
    cmd.bridge.offset_mm = offset_on_edge(ed.layout(), edge, at);
    cmd.bridge.length_mm = 0; // the kit's own
    return place_and_select(ed, std::move(cmd), &bridges_of, Selection::Kind::Bridge);
}

bool place_signal_kind(Editor &ed, SignalKind kind, std::string_view edge, double at) {
    edit::PlaceSignal cmd;
    cmd.signal.kind = kind;
    Result<std::vector<Port>> ports = signals::ports_for_kind(ed.layout(), kind, {});
    // Without ports no command is built, so the layout is untouched and the reason has to be put
    // in the status line here.
    if (!ports.ok()) {
        ed.core_state().status = ports.error();
        return false;
    }
    cmd.signal.ports = std::move(*ports);
    cmd.signal.edge = std::string(edge);
    cmd.signal.offset_mm = offset_on_edge(ed.layout(), edge, at);
    return place_and_select(ed, std::move(cmd), &signals_of, Selection::Kind::Signal);
}

} // namespace cv::gui
