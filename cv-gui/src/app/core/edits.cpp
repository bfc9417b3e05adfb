// The one path of every change of the plan: apply (new step, folded into
// the last one, or merged with a quick series of like changes), undo, redo
// and what follows every change. The session holds the layout and its
// steps; the editor counts them in `edit_count` and words their labels in
// the current language.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/app.hpp"
#include "app/canvas/view/filters.hpp"
#include "app/core/check_worker.hpp"
#include "app/core/texts.hpp"
#include "cv/base/check.hpp"
#include "cv/edit/findings.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/consist.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/terrain/portals.hpp"

namespace cv::gui {

namespace {

constexpr double kMergeWindow = 1.0; // s

template <class R> bool has_id(const std::vector<R> &records, const std::string &id) {
    return std::any_of(records.begin(), records.end(), [&](const R &r) { return r.id == id; });
}

// Whether the object a selection names by id is still in the layout; kinds
// held otherwise count as present.
bool selection_present(const Layout &l, const Selection &s) {
    using K = Selection::Kind;
    switch (s.kind) {
    case K::Building:
        return has_id(l.buildings, s.id);
    case K::Scene:
        return has_id(l.scenes, s.id);
    case K::Hatch:
        return has_id(l.hatches, s.id);
    case K::CableCar:
        return has_id(l.cable_cars, s.id);
    case K::Signal:
        return has_id(l.signals, s.id);
    case K::Bridge:
        return has_id(l.bridges, s.id);
    case K::Portal: {
        auto portals = tunnel_portals(l);
        return std::any_of(portals.begin(), portals.end(),
                           [&](const PortalPlacement &p) { return p.node == s.id; });
    }
    default:
        return true;
    }
}

// The trains' names as the run panel shows them: the consist's name, else
// its id.
std::string train_names(const TrainsFile &trains, const std::vector<Placement> &placed) {
    std::string out;
    for (const Placement &p : placed) {
        const Consist *c = consist_by_id(trains, p.consist);
        if (!out.empty())
            out += ", ";
        out += c && !c->name.empty() ? c->name : p.consist;
    }
    return out;
}

// The edge ids and the end nodes of a layout's track before an edit, back
// to back in one text: a large plan's tens of thousands of ids are a few
// allocations, not a set's node each, as this is taken before every edit
// while a layer is active.
struct TrackBefore {
    std::string chars;
    std::vector<std::uint32_t> ends; // edge k's id, a and b are entries 3k, 3k + 1, 3k + 2

    std::size_t edge_count() const { return ends.size() / 3; }
    std::string_view entry(std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(chars.data() + from, ends[i] - from);
    }

    static TrackBefore of(const Layout &l) {
        TrackBefore t;
        t.ends.reserve(3 * l.edges.size());
        t.chars.reserve(24 * l.edges.size());
        for (const Edge &e : l.edges)
            for (const std::string *id : {&e.id, &e.a, &e.b}) {
                t.chars += *id;
                CV_CHECK(t.chars.size() <= 0xffffffffu, "edge ids past 4 GB");
                t.ends.push_back(static_cast<std::uint32_t>(t.chars.size()));
            }
        return t;
    }
};

// The new edges of `after` that make up groups of connected track touching
// none of the old track: what goes onto the active layer.
std::vector<std::string> free_new_track(const TrackBefore &before, const Layout &after) {
    // Edges an edit left in their place are passed by position; the ids
    // after the first difference are looked up among all the old ones.
    std::size_t kept = 0;
    while (kept < before.edge_count() && kept < after.edges.size() &&
           before.entry(3 * kept) == after.edges[kept].id)
        ++kept;
    std::set<std::string> fresh;
    if (kept < after.edges.size()) {
        std::unordered_set<std::string_view> old_ids;
        old_ids.reserve(before.edge_count());
        for (std::size_t k = 0; k < before.edge_count(); ++k)
            old_ids.insert(before.entry(3 * k));
        for (std::size_t i = kept; i < after.edges.size(); ++i)
            if (!old_ids.contains(after.edges[i].id))
                fresh.insert(after.edges[i].id);
    }
    if (fresh.empty())
        return {};
    std::unordered_set<std::string_view> old_nodes;
    old_nodes.reserve(2 * before.edge_count());
    for (std::size_t k = 0; k < before.edge_count(); ++k) {
        old_nodes.insert(before.entry(3 * k + 1));
        old_nodes.insert(before.entry(3 * k + 2));
    }
    std::set<std::string> visited;
    std::vector<std::string> out;
    for (const std::string &id : fresh) {
        if (visited.contains(id))
            continue;
        std::set<std::string> group = edit::transform::connected_track(after, {id}, false);
        visited.insert(group.begin(), group.end());
        const bool touches =
            before.edge_count() > 0 &&
            std::any_of(after.edges.begin(), after.edges.end(), [&](const Edge &e) {
                return group.contains(e.id) && (old_nodes.contains(e.a) || old_nodes.contains(e.b));
            });
        if (!touches)
            out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

} // namespace

namespace {

bool over_track(const edit::EditWarning &w) { return w.key == "issue-over-track" || w.key == "issue-cross-track"; }

// The pieces that more than one warning says lie over other track, each
// once; none for a single warning, which is shown as it stands.
std::set<std::string> pieces_over_track(const std::vector<edit::EditWarning> &warnings) {
    std::set<std::string> pieces;
    if (std::count_if(warnings.begin(), warnings.end(), over_track) < 2)
        return pieces;
    for (const edit::EditWarning &w : warnings)
        if (over_track(w))
            for (const auto &[name, value] : w.args)
                if (name == "a")
                    if (const auto *t = std::get_if<IssueText>(&value))
                        pieces.insert(t->text);
    return pieces;
}

} // namespace

std::string edit_status_text(std::string_view label, const edit::EditOutcome &outcome) {
    std::string out(label);
    // Track laid over track is told by its count: the problems list names
    // each piece and the place.
    const std::set<std::string> over = pieces_over_track(outcome.warnings);
    bool counted = false;
    std::string_view separator = " — ";
    for (const edit::EditWarning &w : outcome.warnings) {
        if (!over.empty() && over_track(w)) {
            if (counted)
                continue;
            counted = true;
            out += separator;
            out += i18n::tr("status-over-track", {{"n", over.size()}});
        } else {
            out += separator;
            out += issue_text(w.key, w.args, w.text);
        }
        separator = "; ";
    }
    if (outcome.deviation)
        out += " (" + i18n::fmt_decimal(outcome.deviation->mm, 1) + " mm, " +
               i18n::fmt_decimal(outcome.deviation->deg, 1) + "°)";
    return out;
}

void carry_layer_flags(const Layout &current, Layout &restored) {
    const std::vector<Layer> restored_list = layer_list(restored);
    for (const Layer &now : current.layers) {
        auto it = std::find_if(restored_list.begin(), restored_list.end(),
                               [&](const Layer &r) { return r.level() == now.level(); });
        if (it == restored_list.end() || (it->hidden == now.hidden && it->locked == now.locked))
            continue;
        Layer &entry = layer_entry(restored, now.level());
        entry.hidden = now.hidden;
        entry.locked = now.locked;
    }
    const std::vector<Layer> current_list = layer_list(current);
    auto holds = [](const std::vector<Layer> &list, const LevelKey &key) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Layer &l) { return l.level() == key; });
    };
    for (Layer &r : restored.layers) {
        if (holds(current.layers, r.level()) || !holds(current_list, r.level()))
            continue;
        r.hidden = false;
        r.locked = false;
    }
}

Result<edit::EditOutcome> App::apply(edit::EditCommand command) {
    if (Status refused = refuse_while_opening(); !refused.ok())
        return refused.take_error();
    const std::optional<LevelKey> layer = active_layer();
    std::optional<TrackBefore> before;
    if (layer)
        before = TrackBefore::of(layout());
    // The session's outcome is read here only.
    auto outcome = session.apply(command);
    if (!outcome) {
        status = outcome.error();
        return outcome;
    }
    if (layer) {
        std::vector<std::string> fresh = free_new_track(*before, layout());
        if (!fresh.empty()) {
            edit::SetLayer move;
            move.edges = std::move(fresh);
            move.layer = layer->layer;
            move.plan = layer->plan;
            // A failure leaves the edit standing without the move.
            (void)session.apply_into_last_step(edit::EditCommand(std::move(move)));
        }
    }
    std::string label = issue_text(outcome->key, outcome->args, outcome->label);
    session.relabel_last_step(label);
    edit_count += 1;
    if (!outcome->new_ends.empty())
        marked_end = outcome->new_ends.front();
    layout_changed();
    status = edit_status_text(label, *outcome);
    add_trains_note();
    return outcome;
}

Result<edit::EditOutcome> App::apply_into_last_step(edit::EditCommand command,
                                                    std::uint64_t expected) {
    if (Status refused = refuse_while_opening(); !refused.ok())
        return refused.take_error();
    // With no step to fold into, the change would have no undo at all.
    if (edit_count != expected || session.undo_steps() == 0)
        return apply(std::move(command));
    auto outcome = session.apply_into_last_step(command);
    if (!outcome) {
        status = outcome.error();
        return outcome;
    }
    layout_changed();
    return outcome;
}

Result<edit::EditOutcome> App::apply_merging(std::string_view merge_label,
                                             edit::EditCommand command, double now) {
    const bool folds = last_merge.label && *last_merge.label == merge_label &&
                       now - last_merge.time < kMergeWindow;
    auto outcome = folds ? apply_into_last_step(std::move(command), last_merge.edit_count)
                         : apply(std::move(command));
    // Only a success starts or continues a series: a failed first change
    // must not let the next one fold into an unrelated older step.
    if (outcome)
        last_merge = MergeRecord{std::string(merge_label), now, edit_count};
    return outcome;
}

void App::push_undo(std::string label) {
    session.push_step(std::move(label));
    edit_count += 1;
}

void App::put_parked_trains_back() {
    std::vector<Placement> back;
    std::erase_if(parked_placements, [&](const Placement &p) {
        const bool placed = std::any_of(trains.placements.begin(), trains.placements.end(),
                                        [&](const Placement &q) { return q.consist == p.consist; });
        if (placed || !edge_by_id(layout(), p.front.edge))
            return placed; // placed again meanwhile: its old place is let go
        back.push_back(p);
        return true;
    });
    if (back.empty())
        return;
    trains.placements.insert(trains.placements.end(), back.begin(), back.end());
    trains_dirty = true;
    vehicles_stale = true;
    trains_note.emplace(layout_revision,
                        i18n::tr("status-trains-back",
                                 {{"trains", train_names(trains, back)}, {"n", back.size()}}));
}

void App::add_trains_note() {
    if (trains_note && trains_note->first == layout_revision)
        status += " — " + trains_note->second;
    trains_note.reset();
}

Result<json::Value> App::undo() {
    if (Status refused = refuse_while_opening(); !refused.ok())
        return refused.take_error();
    auto step = session.undo(carry_layer_flags);
    if (!step)
        return step.take_error();
    edit_count += 1;
    status = i18n::tr("status-undone", {{"what", step->label}});
    layout_changed();
    put_parked_trains_back();
    add_trains_note();
    json::Value reply = edit::reply_json_without_problems(session, edit::HistoryOutcome(std::move(*step)));
    keep_reported_pieces(reply);
    return reply;
}

Result<json::Value> App::redo() {
    if (Status refused = refuse_while_opening(); !refused.ok())
        return refused.take_error();
    auto step = session.redo(carry_layer_flags);
    if (!step)
        return step.take_error();
    edit_count += 1;
    status = i18n::tr("status-redone", {{"what", step->label}});
    layout_changed();
    put_parked_trains_back();
    add_trains_note();
    json::Value reply = edit::reply_json_without_problems(session, edit::HistoryOutcome(std::move(*step)));
    keep_reported_pieces(reply);
    return reply;
}

void App::keep_reported_pieces(const json::Value &reply) {
    reported_pieces.reset();
    const json::Value *state = reply.is_object() ? reply.find("state") : nullptr;
    const json::Value *pieces = state && state->is_object() ? state->find("pieces") : nullptr;
    if (pieces && pieces->kind() == json::Kind::UInt)
        reported_pieces = PlanFacts::ReportedPieces{layout_revision, pieces->as_uint()};
}

void App::clear_selection() {
    selected_edges.clear();
    selection = Selection{};
    marked_end.reset();
    selected_modules.clear();
}

std::set<std::string> App::editable_ids(const std::set<std::string> &ids) const {
    std::set<std::string> out;
    const LayoutIds &by_id = this->ids();
    for (const std::string &id : ids) {
        const Edge *e = by_id.edge(layout(), id);
        if (e && view::edge_pickable(view_filters, layout(), *e))
            out.insert(out.end(), id);
    }
    return out;
}

namespace {

// Brings `kept` to the ids of `list` in order; true when any differed.
// Assigned in place: a move of one piece among ten thousand allocates
// nothing.
bool take_ids(std::vector<std::string> &kept, const auto &list) {
    bool changed = kept.size() != list.size();
    kept.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (kept[i] != list[i].id) {
            kept[i] = list[i].id;
            changed = true;
        }
    return changed;
}

// Brings `map` and `kept` (the ids `map` was made from, every one of them
// once) to `list` when the two differ in one run between the ids that
// stayed at the front and at the back: a delete, its undo, a piece added.
// A club plan's delete made the edges' map anew, 8,800 ids hashed, for
// the few that went. False when it cannot (an id repeated, a long run):
// `kept` is then the list's ids and the caller makes the tables anew.
bool shift_ids(IdMap &map, std::vector<std::string> &kept, const auto &list) {
    const std::size_t no = kept.size(), nn = list.size(), common = std::min(no, nn);
    std::size_t at = 0, back = 0;
    while (at < common && kept[at] == list[at].id)
        ++at;
    while (at + back < common && kept[no - 1 - back] == list[nn - 1 - back].id)
        ++back;
    const std::size_t from = no - back - at, to = nn - back - at;
    if (from == 0 && to == 0)
        return true;
    // Past an eighth of the lists following them costs about what a build
    // does.
    const bool followed = map.size() == no && from + to <= std::max<std::size_t>(64, (no + nn) / 8);
    const auto ok = [&] {
        if (!followed)
            return false;
        for (std::size_t k = at; k < at + from; ++k)
            if (map.find(kept[k]) != k || !map.erase(kept[k]))
                return false;
        map.shift_from(at + from, static_cast<std::ptrdiff_t>(to) - static_cast<std::ptrdiff_t>(from));
        for (std::size_t i = at; i < at + to; ++i) {
            if (map.contains(list[i].id))
                return false; // repeated: the first of it is found by a build
            map.insert_or_assign(list[i].id, i);
        }
        return true;
    }();
    if (!ok) {
        take_ids(kept, list);
        return false;
    }
    const auto first = kept.begin() + static_cast<std::ptrdiff_t>(at);
    kept.erase(first, first + static_cast<std::ptrdiff_t>(from));
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), to, std::string());
    for (std::size_t i = at; i < at + to; ++i)
        kept[i] = list[i].id;
    return true;
}

} // namespace

const LayoutIds &App::ids() const {
    const Layout &l = layout();
    const std::optional<LayoutIds> &kept = kept_ids.ids;
    if (kept && kept_ids.revision == layout_revision && kept->edge_count == l.edges.size() &&
        kept->node_count == l.nodes.size() && kept->section_count == l.sections.size() &&
        kept->block_count == l.blocks.size())
        return *kept;
    // The tables are made from the ids alone: a revision whose ids are
    // those they were made from keeps them, and one that differs from
    // them in a run of each list follows it there.
    kept_ids.revision = layout_revision;
    if (!kept || !kept_ids.from) {
        kept_ids.from.emplace();
        auto &from = *kept_ids.from;
        take_ids(from[0], l.edges);
        take_ids(from[1], l.nodes);
        take_ids(from[2], l.sections);
        take_ids(from[3], l.blocks);
        kept_ids.ids = LayoutIds::build(l);
        return *kept_ids.ids;
    }
    auto &from = *kept_ids.from;
    LayoutIds &ids = *kept_ids.ids;
    // Every list is brought up to date, also after one that could not be
    // followed: each keeps its ids for the next revision.
    bool followed = shift_ids(ids.edges, from[0], l.edges);
    followed = shift_ids(ids.nodes, from[1], l.nodes) && followed;
    followed = shift_ids(ids.sections, from[2], l.sections) && followed;
    followed = shift_ids(ids.blocks, from[3], l.blocks) && followed;
    if (!followed) {
        kept_ids.ids = LayoutIds::build(l);
        return *kept_ids.ids;
    }
    ids.edge_count = l.edges.size();
    ids.node_count = l.nodes.size();
    ids.section_count = l.sections.size();
    ids.block_count = l.blocks.size();
    return ids;
}

void App::layout_changed() {
    // A train whose track went comes off with it: a trains file that names
    // an edge the plan lacks cannot be run. (A simulator the edit leaves
    // behind gives its trains' places up, as ever.)
    if (!trains.placements.empty()) {
        // One pass over the plan's edges for all the trains: this runs
        // after every edit of a club plan.
        std::unordered_set<std::string> missing; // copies: the placements move below
        for (const Placement &p : trains.placements)
            missing.insert(p.front.edge);
        for (const Edge &e : layout().edges)
            if (missing.erase(e.id) && missing.empty())
                break;
        std::vector<Placement> off;
        std::erase_if(trains.placements, [&](const Placement &p) {
            if (!missing.contains(p.front.edge))
                return false;
            off.push_back(p);
            return true;
        });
        if (!off.empty()) {
            trains_note.emplace(layout_revision + 1,
                                i18n::tr("status-trains-off", {{"trains", train_names(trains, off)},
                                                               {"n", off.size()}}));
            parked_placements.insert(parked_placements.end(), off.begin(), off.end());
            trains_dirty = true;
        }
    }
    layout_revision += 1;
    sim_stale = true;
    vehicles_stale = true;
    // An edit of the frame's panels or canvas (a drag let go, a button)
    // came after the plan was painted: the next frame shows it at once, not
    // after the idle wait. One of the frame's logic is painted in this frame,
    // whose logic then sets the wait anew.
    platform.repaint_after(std::chrono::milliseconds(0));
    if (!selected_edges.empty()) {
        std::unordered_set<std::string_view> present;
        present.reserve(layout().edges.size());
        // A flex laid anew (another type, its undo) has other edge ids: the
        // selection follows it to its new edges.
        std::unordered_map<std::string_view, std::vector<std::string_view>> flex;
        for (const Edge &e : layout().edges) {
            present.insert(e.id);
            if (e.is_flex())
                flex[piece_id_of(e.id)].push_back(e.id);
        }
        std::vector<std::string> regrown;
        for (const std::string &id : selected_edges)
            if (!present.contains(id))
                if (auto it = flex.find(piece_id_of(id)); it != flex.end())
                    regrown.insert(regrown.end(), it->second.begin(), it->second.end());
        selected_edges.erase_if([&](const std::string &id) { return !present.contains(id); });
        selected_edges.insert(regrown.begin(), regrown.end());
    }
    if (layout().boards.size() != seen_board_count ||
        layout().drawings.size() != seen_drawing_count) {
        seen_board_count = layout().boards.size();
        seen_drawing_count = layout().drawings.size();
        if (selection.kind == Selection::Kind::Board || selection.kind == Selection::Kind::Drawing)
            selection = Selection{};
    }
    if (!selection_present(layout(), selection))
        selection = Selection{};
    if (marked_end) {
        auto node = end_node(layout(), *marked_end);
        if (!node || !open_end_at(layout(), *node))
            marked_end.reset();
    }
    // The checks read the whole plan: tens of milliseconds on a large one.
    // Their worker makes its copy of it from the undo steps' shared chunks,
    // off this thread.
    check_worker->start(layout_revision, edit::shared_layout(session));
}

namespace {

std::vector<std::pair<std::string, std::uint16_t>> locos_of(const TrainsFile &t) {
    std::vector<std::pair<std::string, std::uint16_t>> out;
    for (const Vehicle &v : t.vehicles)
        if (const auto *loco = std::get_if<LocoSpec>(&v.kind))
            out.emplace_back(v.id, loco->address);
    return out;
}

// Whether `t` has the locomotives `locos` lists, without a copy of them:
// asked every frame.
bool same_locos(const std::vector<std::pair<std::string, std::uint16_t>> &locos,
                const TrainsFile &t) {
    std::size_t k = 0;
    for (const Vehicle &v : t.vehicles)
        if (const auto *loco = std::get_if<LocoSpec>(&v.kind)) {
            if (k == locos.size() || locos[k].first != v.id || locos[k].second != loco->address)
                return false;
            ++k;
        }
    return k == locos.size();
}

} // namespace

void App::take_checks() {
    auto found = check_worker->take();
    if (found && found->revision > issues_revision) {
        issues = std::move(found->issues);
        issues_revision = found->revision;
        issues_locos.reset();
    }
    // The trains file's findings join the plan's wherever its problems are
    // listed or counted.
    if (!issues_locos || !same_locos(*issues_locos, trains)) {
        edit::put_trains_findings(issues, layout(), trains);
        issues_locos = locos_of(trains);
    }
}

void App::settle_checks() {
    check_worker->wait();
    take_checks();
}

} // namespace cv::gui
