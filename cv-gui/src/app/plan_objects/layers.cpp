/*
 * Supplies the layers panel with object counts, names, row positions and height limits, and
 * carries out its commands on levels. A level is a (plan, layer) pair, compared after the layout's
 * merges. Counts are cached by layout revision; when that moves on, take_level_inputs compares the
 * layout with the inputs kept from last time, and the counts are rebuilt only if something
 * differed. It has to run before counts are read from those inputs. Changes to the layout go
 * through the editor as edit commands, and hiding or locking a level also clears what was selected
 * on it.
 */
#include "app/plan_objects/layers.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "app/core/editor.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layers.hpp"

namespace cv::gui {

namespace layers {

namespace {

// Every edge's level through the merges, each distinct (plan, layer) pair
// merged once: nearly all edges of a plan share a few pairs.
struct EdgeLevels {
    std::vector<LevelKey> levels;      // distinct, in first-seen order
    std::vector<std::size_t> level_of; // per edge, an index into `levels`
};

// Two maps are needed because different pairs can merge into one level: of_pair remembers the
// answer for a raw pair, of_level gives each merged level a single index. If layer B is merged
// into A, edges on either get the same index and `levels` holds one entry. The views in of_pair
// point into the layout's strings, so it must not outlive this call.
EdgeLevels edge_levels(const Layout &l) {
    EdgeLevels out;
    out.level_of.reserve(l.edges.size());
    std::map<std::pair<std::string_view, std::string_view>, std::size_t> of_pair;
    std::map<std::pair<std::string, std::string>, std::size_t> of_level;
    std::pair<std::string_view, std::string_view> last_pair;
    std::size_t last = 0;
    bool have_last = false;
    for (const Edge &e : l.edges) {
        const std::pair<std::string_view, std::string_view> pair{e.source.plan, e.layer};
        // Neighbouring edges with the same pair skip the map lookup. Without have_last, a first
        // edge with empty plan and layer would equal the empty last_pair and take index 0 before
        // any level exists.
        if (!have_last || pair != last_pair) {
            auto at = of_pair.find(pair);
            if (at == of_pair.end()) {
                LevelKey k = edge_level(l, e);
                // The key copies both strings, so k is still whole when it is moved into `levels`.
                // The size passed here is the index that push_back will fill.
                auto [level, added] = of_level.try_emplace({k.plan, k.layer}, out.levels.size());
                if (added)
                    out.levels.push_back(std::move(k));
                at = of_pair.emplace(pair, level->second).first;
            }
            last_pair = pair;
            last = at->second;
            have_last = true;
        }
        out.level_of.push_back(last);
    }
    return out;
}

bool ids_repeat(const Layout &l) {
    IdMap seen;
    seen.reserve(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (seen.contains(l.edges[i].id))
            return true;
        seen.insert_or_assign(l.edges[i].id, i);
    }
    return false;
}

} // namespace

namespace {

// Compares only what decides an edge's level and piece key, so a change of height, for one, goes
// unnoticed. The level itself is not compared: it follows from the plan, the layer and the merges,
// and changed merges empty the kept list beforehand.
bool same_edge(const LevelInputs::EdgeIn &k, const Edge &e) {
    return k.id == e.id && k.piece == e.source && k.layer == e.layer && k.flex == e.is_flex();
}

// Adds one edge to the tallies or takes it out. Taking out expects the edge to have been added
// with the same level and key, as the lookups are not checked. `repeated` moves only between one
// and two edges of an id: three edges with one id count as 1, and removing one of them leaves it
// at 1.
void tally(LevelInputs &in, const LevelInputs::EdgeIn &k, bool add) {
    const std::string key = edit::piece_key(k.id, k.flex, k.piece.plan, k.piece.index);
    if (add) {
        ++in.pieces[k.level][key];
        if (++in.ids[k.id] == 2)
            ++in.repeated;
        return;
    }
    auto level = in.pieces.find(k.level);
    auto piece = level->second.find(key);
    // Entries that reach zero must go, because the number of keys left on a level is its piece
    // count.
    if (--piece->second == 0)
        level->second.erase(piece);
    if (level->second.empty())
        in.pieces.erase(level);
    auto id = in.ids.find(k.id);
    if (--id->second == 1)
        --in.repeated;
    else if (id->second == 0)
        in.ids.erase(id);
}

} // namespace

bool take_level_inputs(LevelInputs &in, const Layout &l) {
    bool changed = false;
    if (in.merges != l.settings.level_merges) {
        // Every edge's level may change with the merges: tallied anew.
        in.merges = l.settings.level_merges;
        // With the kept edges gone, the comparison below matches nothing and tallies every edge as
        // new.
        in.edges.clear();
        in.pieces.clear();
        in.ids.clear();
        in.repeated = 0;
        changed = true;
    }
    const std::size_t was = in.edges.size(), now = l.edges.size();
    // Finds the unchanged run at each end. From A B C D to A C D, front is 1 and back is 2, so
    // only B is taken out and nothing is added. The second loop stops short of `front` so that no
    // edge is matched twice: from A A to A, front is 1 and back stays 0.
    std::size_t front = 0, back = 0;
    while (front < was && front < now && same_edge(in.edges[front], l.edges[front]))
        ++front;
    while (back < was - front && back < now - front &&
           same_edge(in.edges[was - 1 - back], l.edges[now - 1 - back]))
        ++back;
    if (front < was - back || front < now - back) {
        changed = true;
        // The old edges leave the tallies while they are still in the list, since the level they
        // were counted under is stored with them.
        for (std::size_t i = front; i < was - back; ++i)
            tally(in, in.edges[i], false);
        std::vector<LevelInputs::EdgeIn> fresh;
        fresh.reserve(now - back - front);
        // Nearly all edges of a plan share a few (plan, layer) pairs.
        const Edge *last = nullptr;
        for (std::size_t i = front; i < now - back; ++i) {
            const Edge &e = l.edges[i];
            LevelInputs::Level level;
            // The previous edge's entry is the last one in `fresh`, so its level can be copied
            // without going through the merges again.
            if (last && last->source.plan == e.source.plan && last->layer == e.layer) {
                level = fresh.back().level;
            } else {
                LevelKey k = edge_level(l, e);
                level = {std::move(k.plan), std::move(k.layer)};
            }
            last = &e;
            fresh.push_back({e.id, e.source, e.layer, e.is_flex(), std::move(level)});
            tally(in, fresh.back(), true);
        }
        const auto at = in.edges.begin() + static_cast<std::ptrdiff_t>(front);
        in.edges.erase(at, in.edges.end() - static_cast<std::ptrdiff_t>(back));
        // The position is worked out anew because the erase above invalidates `at`.
        in.edges.insert(in.edges.begin() + static_cast<std::ptrdiff_t>(front),
                        std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    }
    auto take = [&](std::vector<std::pair<std::string, std::string>> &kept, const auto &objects) {
        // Sizes are compared before the resize. Entries added by it are empty pairs, which equal
        // an object with empty plan and layer, so the loop alone could miss a new one.
        changed = changed || kept.size() != objects.size();
        kept.resize(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (kept[i].first != objects[i].plan || kept[i].second != objects[i].layer) {
                kept[i] = {objects[i].plan, objects[i].layer};
                changed = true;
            }
    };
    take(in.boards, l.boards);
    take(in.drawings, l.drawings);
    return changed;
}

namespace {

// Boards and drawings are counted one each on their levels: no tally keeps
// them, as they are few.
void count_boards_and_drawings(const Layout &l, LevelCounts &out) {
    for (std::size_t i = 0; i < l.boards.size(); ++i) {
        LevelKey k = board_level(l, i);
        ++out[{std::move(k.plan), std::move(k.layer)}];
    }
    for (std::size_t i = 0; i < l.drawings.size(); ++i) {
        LevelKey k = drawing_level(l, i);
        ++out[{std::move(k.plan), std::move(k.layer)}];
    }
}

} // namespace

LevelCounts objects_per_level(const LevelInputs &in, const Layout &l) {
    // A repeated id counts as the first edge with it, which the tally does
    // not tell: such a plan is counted whole.
    if (in.repeated > 0)
        return objects_per_level(l);
    LevelCounts out;
    // Edges that share a piece key count once, so the size of the inner map is taken and not the
    // sum of its values.
    for (const auto &[level, pieces] : in.pieces)
        out.emplace(level, pieces.size());
    count_boards_and_drawings(l, out);
    return out;
}

LevelCounts objects_per_level(const Layout &l) {
    const EdgeLevels found = edge_levels(l);
    LevelCounts out;
    if (!ids_repeat(l)) {
        // With no id twice, an edge's id finds that edge: each level's
        // pieces are counted from its edges' flags, no ids gathered.
        std::vector<char> on(l.edges.size());
        for (std::size_t level = 0; level < found.levels.size(); ++level) {
            // Every flag is written again for each level, so the one array can be reused.
            for (std::size_t i = 0; i < l.edges.size(); ++i)
                on[i] = found.level_of[i] == level;
            const LevelKey &k = found.levels[level];
            out[{k.plan, k.layer}] = edit::piece_count_marked(l, on);
        }
    } else {
        std::vector<std::set<std::string>> ids(found.levels.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            ids[found.level_of[i]].insert(l.edges[i].id);
        for (std::size_t level = 0; level < found.levels.size(); ++level) {
            const LevelKey &k = found.levels[level];
            out[{k.plan, k.layer}] = edit::piece_count(l, ids[level]);
        }
    }
    count_boards_and_drawings(l, out);
    return out;
}

const LevelCounts &objects_per_level(PlanObjectsState &objects, const Layout &l,
                                     std::uint64_t layout_revision) {
    if (objects.level_counts && objects.level_counts->first == layout_revision)
        return objects.level_counts->second;
    // Tells whether the cached counts came from the kept inputs. If either is absent, unchanged
    // inputs are no proof that the counts hold.
    const bool from_inputs = objects.level_counts && objects.level_inputs;
    if (!objects.level_inputs)
        objects.level_inputs.emplace();
    // take_level_inputs must stay on the left of the ||: on the right it would be skipped whenever
    // from_inputs is false, and the counts would be read from stale inputs. When nothing differed,
    // as after an edit of heights alone, the old counts are kept and only their revision moves on.
    if (take_level_inputs(*objects.level_inputs, l) || !from_inputs)
        objects.level_counts.emplace(layout_revision, objects_per_level(*objects.level_inputs, l));
    else
        objects.level_counts->first = layout_revision;
    return objects.level_counts->second;
}

// A level with nothing on it has no entry in the counts and reads as 0.
std::size_t count_on(const LevelCounts &counts, const LevelKey &key) {
    auto at = counts.find({key.plan, key.layer});
    return at == counts.end() ? 0 : at->second;
}

std::string display_name(const LevelKey &key) {
    return key.layer.empty() ? i18n::tr("lvl-none") : key.layer;
}

std::string display_name_with_plan(const LevelKey &key) {
    return key.plan.empty() ? display_name(key) : key.plan + " / " + display_name(key);
}

// Only names are compared, whatever plan a layer belongs to. Gaps are filled: with numbers 1 and 3
// taken, the new layer gets 2.
std::string new_layer_name(const std::vector<Layer> &list) {
    for (std::size_t n = 1;; ++n) {
        std::string candidate = i18n::tr("lyr-new-name", {{"n", n}});
        if (std::none_of(list.begin(), list.end(),
                         [&](const Layer &l) { return l.name == candidate; }))
            return candidate;
    }
}

// The target is first taken as a gap between rows, then lowered by one if the dragged row stood
// above it, since its removal shifts the rows below. Row 1 dropped on the lower half of row 3
// gives t = 4 and the result 3; row 3 dropped on the upper half of row 1 gives 1.
std::size_t drop_index(std::size_t target, bool below_middle, std::size_t source) {
    const std::size_t t = below_middle ? target + 1 : target;
    return source < t ? t - 1 : t;
}

std::optional<std::size_t> index_of(const std::vector<Layer> &list, const LevelKey &key) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].level() == key)
            return i;
    return std::nullopt;
}

std::optional<std::pair<double, double>> height_span(const Layout &l) {
    if (l.edges.empty())
        return std::nullopt;
    double lo = l.edges.front().height_a, hi = lo;
    for (const Edge &e : l.edges) {
        lo = std::min({lo, e.height_a, e.height_b});
        hi = std::max({hi, e.height_a, e.height_b});
    }
    return std::pair{lo, hi};
}

// The limit that differs from `before` is taken as the dragged one, `from` first if both do.
// Sliding together, (10, 30) with `from` dragged to 90 and hi = 100 becomes (80, 100): the span of
// 20 is kept and stops at the end. Apart, (10, 30) with `from` dragged to 40 becomes (40, 40), as
// the dragged limit pushes the other along.
std::pair<double, double> constrain_window(std::pair<double, double> before,
                                           std::pair<double, double> after, double lo, double hi,
                                           bool together) {
    auto [f0, t0] = before;
    auto [from, to] = after;
    if (together) {
        const double span = t0 - f0;
        if (from != f0) {
            from = std::min(from, hi - span);
            to = from + span;
        } else if (to != t0) {
            to = std::max(to, lo + span);
            from = to - span;
        }
    } else if (from > to) {
        if (from != f0)
            to = from;
        else
            from = to;
    }
    return {from, to};
}

std::string delete_question_text(const Layout &l, const LevelKey &key, std::size_t objects) {
    std::string text = i18n::tr("lyr-delete-ask", {{"n", objects}});
    if (layer_locked(l, key))
        text += "\n" + i18n::tr("lyr-delete-ask-locked");
    std::string merged;
    for (const LevelMerge &m : l.settings.level_merges) {
        // The merge's target goes through the merges too, so chains are listed: with A merged into
        // B and B into C, the question for C names both A and B.
        if (merged_level(l, LevelKey{m.into_plan, m.into_layer}) != key)
            continue;
        if (!merged.empty())
            merged += ", ";
        merged += m.from_layer.empty() ? i18n::tr("lvl-none") : m.from_layer;
    }
    if (!merged.empty())
        text += "\n" + i18n::tr("lyr-delete-ask-merged", {{"layers", merged}});
    return text;
}

std::optional<LevelKey> active_layer(const PlanObjectsState &objects, const Layout &l) {
    // The default level is where new track lands anyway: none to move it.
    if (objects.active_level == LevelKey{})
        return std::nullopt;
    const std::vector<Layer> list = layer_list(l);
    // The stored level is not cleared when the layout no longer lists it, so it takes effect again
    // if the level returns, for example through an undo.
    if (!index_of(list, objects.active_level))
        return std::nullopt;
    return objects.active_level;
}

void set_active_level(PlanObjectsState &objects, LevelKey key) {
    objects.active_level = std::move(key);
}

std::string current_layer(const Editor &ed) {
    // Buildings, magnets and IR modules have no plan: a level of a plan
    // merged in is none they can stand on.
    const std::optional<LevelKey> active = ed.active_layer();
    return active && active->plan.empty() ? active->layer : std::string();
}

void set_layer_flags(Editor &ed, const LevelKey &key, std::optional<bool> hidden,
                     std::optional<bool> locked) {
    edit::SetLayerFlags c;
    c.plan = key.plan;
    c.name = key.layer;
    c.hidden = hidden;
    c.locked = locked;
    // If the command is not applied, the selection is left alone.
    if (!ed.apply_without_undo(edit::EditCommand(std::move(c))))
        return;
    // Only switching a flag on drops the selection; showing or unlocking a level keeps it.
    if (hidden.value_or(false) || locked.value_or(false))
        drop_selection_on(ed.canvas_state(), ed.layout(), key);
}

void drop_selection_on(CanvasState &canvas, const Layout &l, const LevelKey &key) {
    // `key` is compared with levels after merges, so it has to be one itself. An edge id that the
    // layout does not know counts as off the level and stays selected.
    auto on_level = [&](std::string_view edge_id) {
        const Edge *e = edge_by_id(l, edge_id);
        return e && edge_level(l, *e) == key;
    };
    canvas.selected_edges.erase_if([&](const std::string &id) { return on_level(id); });
    if (canvas.marked_end && on_level(canvas.marked_end->edge))
        canvas.marked_end.reset();
    const Selection &selection = canvas.selection;
    using K = Selection::Kind;
    bool drop = false;
    // Objects that touch several edges are dropped as soon as one of these lies on the level: a
    // turnout by any of its legs, a track end by any edge that ends there. Kinds without a case
    // stay selected.
    switch (selection.kind) {
    case K::Piece:
        drop = on_level(selection.id);
        break;
    case K::Turnout:
        for (const Turnout &t : l.turnouts)
            if (t.id == selection.id)
                drop = std::any_of(t.legs.begin(), t.legs.end(),
                                   [&](const Leg &g) { return on_level(g.end.edge); });
        break;
    case K::Gap:
        for (const Gap &g : l.gaps)
            if (g.id == selection.id)
                drop = on_level(g.edge);
        break;
    case K::TrackEnd:
        drop = std::any_of(l.edges.begin(), l.edges.end(), [&](const Edge &e) {
            return (e.a == selection.id || e.b == selection.id) && edge_level(l, e) == key;
        });
        break;
    case K::Board:
        drop = board_level(l, selection.index) == key;
        break;
    case K::Drawing:
        drop = drawing_level(l, selection.index) == key;
        break;
    default:
        break;
    }
    if (drop)
        canvas.selection = Selection{};
}

void move_selection_to_layer(Editor &ed, const LevelKey &key) {
    const CanvasState &canvas = ed.canvas_state();
    edit::SetLayer c;
    c.edges.assign(canvas.selected_edges.begin(), canvas.selected_edges.end());
    // A selection has one kind at a time, so at most one of the two index lists gets an entry,
    // beside any selected edges.
    if (canvas.selection.kind == Selection::Kind::Drawing)
        c.drawings.push_back(canvas.selection.index);
    if (canvas.selection.kind == Selection::Kind::Board)
        c.boards.push_back(canvas.selection.index);
    if (c.edges.empty() && c.drawings.empty() && c.boards.empty()) {
        ed.core_state().status = i18n::tr("lyr-select-first");
        return;
    }
    c.layer = key.layer;
    c.plan = key.plan;
    (void)ed.apply(edit::EditCommand(std::move(c)));
}

std::size_t boards_and_drawings_on(const Layout &l, const LevelKey &key) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < l.boards.size(); ++i)
        n += board_level(l, i) == key;
    for (std::size_t i = 0; i < l.drawings.size(); ++i)
        n += drawing_level(l, i) == key;
    return n;
}

std::size_t objects_on_level(const Layout &l, const LevelKey &key) {
    const LevelItems items = items_on_level(l, key);
    // The set hands each edge id to piece_count once; boards and drawings count one each.
    const std::set<std::string> ids(items.edges.begin(), items.edges.end());
    return edit::piece_count(l, ids) + items.boards.size() + items.drawings.size();
}

void show_only_layer(Editor &ed, const LevelKey &key) {
    for (const Layer &layer : layer_list(ed.layout())) {
        // The level asked for is shown if it was hidden, and the others are hidden. Layers already
        // in the wanted state get no command, and locks stay as they are. Going through
        // set_layer_flags also drops the selection on each layer it hides.
        const bool wanted = layer.level() != key;
        if (layer.hidden != wanted)
            set_layer_flags(ed, layer.level(), wanted, std::nullopt);
    }
}

void show_all_layers(Editor &ed) {
    for (const Layer &layer : layer_list(ed.layout())) {
        if (!layer.hidden)
            continue;
        // The command is sent directly, since showing a layer has no selection to drop. `locked`
        // is left unset.
        edit::SetLayerFlags c;
        c.plan = layer.plan;
        c.name = layer.name;
        c.hidden = false;
        (void)ed.apply_without_undo(edit::EditCommand(std::move(c)));
    }
}

void delete_layer(Editor &ed, const LevelKey &key) {
    edit::DeleteLayer c;
    c.plan = key.plan;
    c.name = key.layer;
    // The delete comes first in the condition, so the active level is reset only when the layer is
    // really gone.
    if (ed.apply(edit::EditCommand(std::move(c))) &&
        ed.plan_objects_state().active_level == key)
        set_active_level(ed.plan_objects_state(), LevelKey{});
}

void select_layer_track(CanvasState &canvas, const Layout &l, const LevelKey &key) {
    const LevelItems items = items_on_level(l, key);
    // Replaces the selected edges and does not add to them; the single selection is emptied so
    // that it does not stay beside the level's track.
    canvas.selected_edges = std::set<std::string>(items.edges.begin(), items.edges.end());
    canvas.selection = Selection{};
}

} // namespace layers

} // namespace cv::gui
