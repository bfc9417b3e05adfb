/*
 * Runs one edit operation on a layout and does the work that surrounds it. Before the operation it
 * notes the open ends, the edge ids and the ids already repeated, and, for a guarded edit with a
 * locked layer, the locked content and a full copy of the layout. Afterwards it compares: changed
 * locked content or a newly repeated id turns the edit into an error. Otherwise the terrain values
 * are rewritten, and new edges and open ends are filled in where the operation reported none.
 */
#include "cv/edit/frame.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "cv/edit/systems.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layers.hpp"

namespace cv::edit {

// Edges come first because nodes and signals have no layer test of their own here: they count as
// locked through a locked edge. A node shared by a locked and an unlocked edge is therefore locked
// as well.
LockedContent LockedContent::of(const Layout &l) {
    LockedContent c;
    // The views point into the ids of `l`, which stays unchanged while they are used.
    std::unordered_set<std::string_view> edge_ids;
    std::unordered_set<std::string_view> node_ids;
    for (const auto &e : l.edges) {
        if (layer_locked(l, edge_level(l, e))) {
            c.edges.push_back(e);
            edge_ids.insert(e.id);
            node_ids.insert(e.a);
            node_ids.insert(e.b);
        }
    }
    for (const auto &n : l.nodes)
        if (node_ids.contains(n.id))
            c.nodes.push_back(n);
    for (std::size_t i = 0; i < l.boards.size(); ++i)
        if (layer_locked(l, board_level(l, i)))
            c.boards.push_back(l.boards[i]);
    for (std::size_t i = 0; i < l.drawings.size(); ++i)
        if (layer_locked(l, drawing_level(l, i)))
            c.drawings.push_back(l.drawings[i]);
    for (const auto &b : l.buildings)
        if (layer_locked(l, building_level(l, b)))
            c.buildings.push_back(b);
    for (const auto &s : l.signals)
        if (edge_ids.contains(s.edge))
            c.signals.push_back(s);
    return c;
}

namespace {

// Boards and drawings are grouped by name, the others by id. A key need not be unique; it only has
// to be equal for equal records.
const std::string &sort_key(const Board &b) { return b.name; }
const std::string &sort_key(const Drawing &d) { return d.name; }
const std::string &sort_key(const Building &b) { return b.id; }
const std::string &sort_key(const Signal &s) { return s.id; }

// Every record occurs as often after as before. Records are grouped by a
// key that equal records share, so only records of one group are compared
// with each other.
template <class R>
bool same_multiset(const std::vector<R> &before, const std::vector<R> &after) {
    // Equal sizes let the loops below use positions of `a` in `b` too.
    if (before.size() != after.size())
        return false;
    auto order = [](const std::vector<R> &v) {
        std::vector<const R *> p;
        p.reserve(v.size());
        for (const auto &r : v)
            p.push_back(&r);
        std::stable_sort(p.begin(), p.end(),
                         [](const R *a, const R *b) { return sort_key(*a) < sort_key(*b); });
        return p;
    };
    auto a = order(before);
    auto b = order(after);
    std::size_t i = 0;
    while (i < a.size()) {
        std::size_t j = i;
        while (j < a.size() && sort_key(*a[j]) == sort_key(*a[i]))
            ++j;
        // The same keys must fill the same positions of both sorted lists.
        for (std::size_t k = i; k < j; ++k)
            if (sort_key(*b[k]) != sort_key(*a[i]))
                return false;
        // The group may run on in the later list. With keys A, B before and A, A after, the group
        // of A is position 0, and position 1 of `b` is still A, so the lists differ.
        if (j < b.size() && sort_key(*b[j]) == sort_key(*a[i]))
            return false;
        // Each later record may be matched once. With x, x before and x, y after under one key,
        // the second x finds no unused partner and the lists differ.
        std::vector<bool> used(j - i, false);
        for (std::size_t k = i; k < j; ++k) {
            bool found = false;
            for (std::size_t m = i; m < j; ++m) {
                if (!used[m - i] && *a[k] == *b[m]) {
                    used[m - i] = true;
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
        i = j;
    }
    return true;
}

// Ids that occur more than once in a list.
template <class R>
std::set<std::string> repeated_ids(const std::vector<R> &records) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(records.size());
    std::set<std::string> twice;
    for (const auto &r : records)
        if (!seen.insert(r.id).second)
            twice.insert(r.id);
    return twice;
}

// The id lists a command must not fill with an id that is already taken.
template <class F>
void for_each_id_list(const Layout &l, F &&f) {
    // The kind serves both as the key that matches the lists before and after and as the wording
    // of the error. The names are literals, so a map may keep views of them.
    f("edge", repeated_ids(l.edges));
    f("node", repeated_ids(l.nodes));
    f("turnout", repeated_ids(l.turnouts));
    f("table", repeated_ids(l.tables));
    f("gap", repeated_ids(l.gaps));
    f("section", repeated_ids(l.sections));
    f("point sensor", repeated_ids(l.point_sensors));
    f("signal", repeated_ids(l.signals));
    f("block", repeated_ids(l.blocks));
    f("building", repeated_ids(l.buildings));
    f("scene", repeated_ids(l.scenes));
    f("hatch", repeated_ids(l.hatches));
    f("cable car", repeated_ids(l.cable_cars));
    f("magnet", repeated_ids(l.magnets));
    f("IR module", repeated_ids(l.ir_modules));
    f("photo", repeated_ids(l.photos));
    f("output", repeated_ids(l.outputs));
    f("bridge", repeated_ids(l.bridges));
    f("module", repeated_ids(l.modules));
    f("template", repeated_ids(l.templates));
}

using RepeatedIds = std::map<std::string_view, std::set<std::string>>;

RepeatedIds repeated_by_kind(const Layout &l) {
    RepeatedIds out;
    for_each_id_list(l, [&](std::string_view kind, std::set<std::string> ids) {
        if (!ids.empty())
            out.emplace(kind, std::move(ids));
    });
    return out;
}

// Only ids that were not repeated before are refused, so a layout that already holds duplicates
// can still be edited. An edge id found twice before and three times after passes; a node id n4
// that is newly repeated gives "node id n4 is taken".
Status refuse_new_repeats(const RepeatedIds &before, const Layout &after) {
    std::optional<std::string> err;
    for_each_id_list(after, [&](std::string_view kind, const std::set<std::string> &ids) {
        // The walk over the lists cannot be stopped from here, so later lists are passed over and
        // the first repeat found is the one reported.
        if (err)
            return;
        auto was = before.find(kind);
        for (const auto &id : ids) {
            if (was == before.end() || !was->second.contains(id)) {
                err = std::string(kind) + " id " + id + " is taken";
                return;
            }
        }
    });
    if (err)
        return fail(std::move(*err));
    return {};
}

// Height and half width are each the largest over the systems in use, so they may come from
// different systems. A bed of 40 with a margin of 5 gives a half width of 25. With no system in
// use both are empty, and that replaces what the terrain held.
void write_terrain_values(Layout &l, const tracklib::Library &lib) {
    if (!l.terrain)
        return;
    auto systems = systems_used(l, lib);
    std::optional<double> height;
    std::optional<double> half;
    double margin = l.settings.effective_construction().roadbed_margin_mm;
    for (const auto &name : systems) {
        double h = lib.height_mm(name);
        if (!height || h > *height)
            height = h;
        if (const auto *sys = lib.system(name)) {
            double w = sys->bed_mm / 2 + margin;
            if (!half || w > *half)
                half = w;
        }
    }
    l.terrain->track_height_mm = height;
    l.terrain->roadbed_half_mm = half;
}

} // namespace

bool same_locked_content(const LockedContent &before, const LockedContent &after,
                         const Layout &changed) {
    // With unique ids, equal counts and each earlier edge found unchanged also mean that no edge
    // was added to a locked layer.
    if (before.edges.size() != after.edges.size())
        return false;
    std::unordered_map<std::string_view, const Edge *> after_edges;
    for (const auto &e : after.edges)
        after_edges.emplace(e.id, &e);
    for (const auto &e : before.edges) {
        auto it = after_edges.find(e.id);
        if (it == after_edges.end() || !(*it->second == e))
            return false;
    }
    // Nodes are looked up among all nodes of the changed layout, and only their position counts: a
    // locked node must not move or vanish, but its other fields are not compared.
    if (!before.nodes.empty()) {
        std::unordered_map<std::string_view, const Node *> nodes;
        for (const auto &n : changed.nodes)
            nodes.emplace(n.id, &n); // the first of repeated ids, as lookups find it
        for (const auto &n : before.nodes) {
            auto it = nodes.find(n.id);
            if (it == nodes.end() || !(it->second->pos == n.pos))
                return false;
        }
    }
    return same_multiset(before.boards, after.boards) &&
           same_multiset(before.drawings, after.drawings) &&
           same_multiset(before.buildings, after.buildings) &&
           same_multiset(before.signals, after.signals);
}

// Tests a single level and fails with the same message as the guard in `apply_frame`.
Status refuse_locked_level(const Layout &l, const LevelKey &key) {
    if (layer_locked(l, key))
        return fail(std::string(kLockedLayerMessage));
    return {};
}

Result<EditOutcome> apply_frame(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                Guard guard, const OperationFn &op) {
    (void)ext;
    // 1. Open ends and edge ids before.
    auto open_before = open_end_nodes(l);
    // Ids are held as strings, not views, because the operation may change or remove the records
    // they came from.
    std::unordered_set<std::string> open_set(open_before.begin(), open_before.end());
    std::unordered_set<std::string> edges_before;
    edges_before.reserve(l.edges.size());
    for (const auto &e : l.edges)
        edges_before.insert(e.id);
    auto repeated_before = repeated_by_kind(l);

    // 2. The locked-layer guard.
    std::optional<LockedContent> locked;
    std::optional<Layout> saved;
    if (guard == Guard::guarded &&
        std::any_of(l.layers.begin(), l.layers.end(), [](const Layer &y) { return y.locked; })) {
        // Both copies are taken only for a guarded edit with at least one locked layer, which
        // spares other edits the cost of copying the layout.
        locked = LockedContent::of(l);
        saved = l;
    }

    // 3. The operation.
    auto result = op(l);
    if (!result)
        return result;
    EditOutcome out = std::move(result).value();

    // 4. Compare what lies on locked layers.
    if (locked && !same_locked_content(*locked, LockedContent::of(l), l)) {
        // The whole layout goes back to its state before the operation, so nothing of the refused
        // edit remains, on unlocked layers either.
        l = std::move(*saved);
        return fail(std::string(kLockedLayerMessage));
    }
    CV_TRY(refuse_new_repeats(repeated_before, l));

    // 5. Terrain values.
    write_terrain_values(l, lib);

    // 6. New edges, in byte order.
    std::vector<std::string> new_edges;
    for (const auto &e : l.edges)
        if (!edges_before.contains(e.id))
            new_edges.push_back(e.id);
    // The binary search in step 7 needs this order, and the list may be moved into `changed` only
    // after that search.
    std::sort(new_edges.begin(), new_edges.end());
    new_edges.erase(std::unique(new_edges.begin(), new_edges.end()), new_edges.end());

    // 7. New open ends: node ids in byte order, ends on new edges first.
    if (out.new_ends.empty()) {
        // Ends named by the operation itself are kept as they are. A node is new here when its id
        // was not open before, so an old node counts too once the removal of a neighbouring edge
        // opens it.
        auto open_after = open_end_nodes(l);
        std::vector<std::string> fresh;
        for (auto &n : open_after)
            if (!open_set.contains(n))
                fresh.push_back(std::move(n));
        std::sort(fresh.begin(), fresh.end());
        fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
        std::vector<EdgeEnd> ends;
        // A node at which no open end is found is left out.
        for (const auto &n : fresh)
            if (auto e = open_end_at(l, n))
                ends.push_back(std::move(*e));
        // Both groups keep their byte order by node id. If n1 and n3 end old edges and n2 a new
        // one, the result is n2, n1, n3.
        std::stable_partition(ends.begin(), ends.end(), [&](const EdgeEnd &e) {
            return std::binary_search(new_edges.begin(), new_edges.end(), e.edge);
        });
        out.new_ends = std::move(ends);
    }
    // 8.
    if (out.changed.empty())
        out.changed = std::move(new_edges);
    return out;
}

} // namespace cv::edit
