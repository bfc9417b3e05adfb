#include "session/frame.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "cv/base/check.hpp"
#include "cv/base/text.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/long_ids.hpp"
#include "indexed_pieces.hpp"
#include "open_end_index.hpp"
#include "track_index.hpp"

namespace cv::edit {

LockedContent LockedContent::of(const Layout &l) {
    LockedContent c;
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
    // A table lies on the layer of its bridges: its stops, address and
    // speed are held with them.
    for (const auto &t : l.tables)
        if (std::any_of(t.positions.begin(), t.positions.end(),
                        [&](const TablePosition &p) { return edge_ids.contains(p.edge); }))
            c.tables.push_back(t);
    // Magnets and IR modules carry a layer of their own (they have no plan).
    for (const auto &m : l.magnets)
        if (edge_ids.contains(m.edge) || layer_locked(l, merged_level(l, {"", m.layer})))
            c.magnets.push_back(m);
    for (const auto &m : l.ir_modules)
        if (layer_locked(l, merged_level(l, {"", m.layer})))
            c.ir_modules.push_back(m);
    return c;
}

LockedContent::LockedContent(const LockedContent &) = default;
LockedContent::LockedContent(LockedContent &&) noexcept = default;
LockedContent &LockedContent::operator=(const LockedContent &) = default;
LockedContent &LockedContent::operator=(LockedContent &&) noexcept = default;
LockedContent::~LockedContent() = default;
bool LockedContent::operator==(const LockedContent &) const = default;

namespace {

const std::string &sort_key(const Board &b) { return b.name; }
const std::string &sort_key(const Drawing &d) { return d.name; }
const std::string &sort_key(const Building &b) { return b.id; }
const std::string &sort_key(const Signal &s) { return s.id; }
const std::string &sort_key(const Table &t) {
    return t.id;
}
const std::string &sort_key(const Magnet &m) {
    return m.id;
}
const std::string &sort_key(const IrModule &m) {
    return m.id;
}

// Every record occurs as often after as before. Records are grouped by a
// key that equal records share, so only records of one group are compared
// with each other.
template <class R>
bool same_multiset(const std::vector<R> &before, const std::vector<R> &after) {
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
        if (j < b.size() && sort_key(*b[j]) == sort_key(*a[i]))
            return false;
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

// The ids of one record list before a command. Commands change a few
// records in place or add some at the end, so the lists are compared by
// position first and only the ids after the first difference are looked up.
// The ids are held back to back in one text: a large plan's tens of
// thousands of ids are two allocations, not one string each.
struct IdList {
    std::string_view kind;
    std::string chars;
    std::vector<std::uint32_t> ends; // id k is chars[ends[k - 1], ends[k]), from 0

    std::size_t size() const { return ends.size(); }
    std::string_view operator[](std::size_t k) const {
        const std::size_t from = k == 0 ? 0 : ends[k - 1];
        return std::string_view(chars.data() + from, ends[k] - from);
    }
};

// Records are large and these loops do little with each: records are
// loaded far enough ahead that their misses overlap.
constexpr std::size_t kLoadAhead = 32;

template <class R>
IdList ids_of(std::string_view kind, const std::vector<R> &records) {
    IdList out{kind, {}, {}};
    out.ends.reserve(records.size());
    out.chars.reserve(8 * records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (k + kLoadAhead < records.size())
            __builtin_prefetch(&records[k + kLoadAhead].id);
        const auto &r = records[k];
        out.chars += r.id;
        CV_CHECK(out.chars.size() <= 0xffffffffu, "id list past 4 GB");
        out.ends.push_back(static_cast<std::uint32_t>(out.chars.size()));
    }
    return out;
}

// The lists whose ids a command must not repeat.
template <class F>
void for_each_id_list(const Layout &l, F &&f) {
    f("edge", l.edges);
    f("node", l.nodes);
    f("turnout", l.turnouts);
    f("table", l.tables);
    f("gap", l.gaps);
    f("section", l.sections);
    f("point sensor", l.point_sensors);
    f("signal", l.signals);
    f("block", l.blocks);
    f("building", l.buildings);
    f("scene", l.scenes);
    f("hatch", l.hatches);
    f("cable car", l.cable_cars);
    f("magnet", l.magnets);
    f("IR module", l.ir_modules);
    f("photo", l.photos);
    f("output", l.outputs);
    f("bridge", l.bridges);
    f("module", l.modules);
    f("template", l.templates);
}

std::vector<IdList> id_lists(const Layout &l) {
    std::vector<IdList> out;
    for_each_id_list(l, [&](std::string_view kind, const auto &records) {
        out.push_back(ids_of(kind, records));
    });
    return out;
}

// "edge e…: an id has at most 1024 bytes, this one 1025", the id cut.
std::string too_long_text(std::string_view kind, std::string_view id) {
    return std::string(kind) + " " + shown_text(id) + ": " + id_too_long_text(id.size());
}

// What a command changed in one id list.
struct IdChange {
    std::size_t prefix = 0, suffix = 0;  // ids the lists share in place at the front and the back
    std::vector<std::string_view> fresh; // ids between the common prefix and suffix, sorted
    std::vector<bool> known;             // per `fresh` id: it was in the list before
    std::optional<std::string> repeated; // an id now held twice that was not before
    std::optional<std::string> too_long; // a new id over `kMaxIdBytes`, the first in byte order
};

template <class R>
IdChange compare_ids(const IdList &before, const std::vector<R> &after) {
    IdChange c;
    std::size_t p = 0;
    while (p < before.size() && p < after.size()) {
        if (p + kLoadAhead < after.size())
            __builtin_prefetch(&after[p + kLoadAhead].id);
        const std::string_view was = before[p];
        const std::string &now = after[p].id;
        if (was.size() != now.size() || std::memcmp(was.data(), now.data(), was.size()) != 0)
            break;
        ++p;
    }
    c.prefix = p;
    if (p == after.size())
        return c; // nothing new; a list that only lost records repeats no id
    // And the common suffix: a delete in the middle of the list leaves the
    // records after it a place or more on, which would otherwise all count
    // as fresh and be looked up among the whole list before.
    std::size_t q = 0;
    while (q < before.size() - p && q < after.size() - p) {
        const std::string_view was = before[before.size() - 1 - q];
        const std::string &now = after[after.size() - 1 - q].id;
        if (was.size() != now.size() || std::memcmp(was.data(), now.data(), was.size()) != 0)
            break;
        ++q;
    }
    c.suffix = q;
    const std::size_t fresh_end = after.size() - q;
    if (p == fresh_end)
        return c;
    for (std::size_t i = p; i < fresh_end; ++i)
        c.fresh.push_back(after[i].id);
    std::sort(c.fresh.begin(), c.fresh.end());
    c.known.assign(c.fresh.size(), false);
    auto slot = [&](std::string_view id) -> std::ptrdiff_t {
        auto it = std::lower_bound(c.fresh.begin(), c.fresh.end(), id);
        return it != c.fresh.end() && *it == id ? it - c.fresh.begin() : -1;
    };
    for (std::size_t k = 0; k < before.size(); ++k)
        if (auto at = slot(before[k]); at >= 0)
            c.known[static_cast<std::size_t>(at)] = true;
    // Spread the mark over equal ids.
    for (std::size_t i = 1; i < c.fresh.size(); ++i)
        if (c.fresh[i] == c.fresh[i - 1] && c.known[i - 1])
            c.known[i] = true;
    for (std::size_t i = c.fresh.size(); i-- > 1;)
        if (c.fresh[i] == c.fresh[i - 1] && c.known[i])
            c.known[i - 1] = true;
    // Only an id the list did not hold: those an earlier version wrote longer stay.
    for (std::size_t i = 0; i < c.fresh.size() && !c.too_long; ++i)
        if (!c.known[i] && c.fresh[i].size() > kMaxIdBytes)
            c.too_long = std::string(c.fresh[i]);

    // An id twice among the new ones, or a new one that the prefix or the
    // suffix holds too.
    std::vector<std::string_view> twice;
    for (std::size_t i = 1; i < c.fresh.size(); ++i)
        if (c.fresh[i] == c.fresh[i - 1])
            twice.push_back(c.fresh[i]);
    auto held_around = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (slot(after[i].id) >= 0)
                twice.push_back(after[i].id);
    };
    held_around(0, p);
    held_around(fresh_end, after.size());
    std::sort(twice.begin(), twice.end());
    // How often each of those ids was held before, in one pass over the
    // list rather than one per id.
    std::vector<std::size_t> held(twice.size(), 0);
    if (!twice.empty())
        for (std::size_t k = 0; k < before.size(); ++k) {
            auto it = std::lower_bound(twice.begin(), twice.end(), before[k]);
            if (it != twice.end() && *it == before[k])
                ++held[static_cast<std::size_t>(it - twice.begin())];
        }
    // Equal ids are counted at the first of them.
    for (std::size_t i = 0; i < twice.size(); ++i) {
        if (i > 0 && twice[i] == twice[i - 1])
            continue;
        if (held[i] <= 1) {
            c.repeated = std::string(twice[i]);
            break;
        }
    }
    return c;
}

Status refuse_new_repeats(const std::vector<IdList> &before, const Layout &after,
                          IdChange &edge_change, std::vector<detail::ListIdEnds> *id_ends) {
    std::optional<std::string> err;
    std::size_t k = 0;
    for_each_id_list(after, [&](std::string_view kind, const auto &records) {
        IdChange c = compare_ids(before[k++], records);
        if (id_ends)
            id_ends->push_back({&records, c.prefix, c.suffix});
        if (!err && c.repeated)
            err = std::string(kind) + " id " + *c.repeated + " is taken";
        if (!err && c.too_long)
            err = too_long_text(kind, *c.too_long);
        if (kind == "edge")
            edge_change = std::move(c);
    });
    if (err)
        return fail(std::move(*err));
    return {};
}

// The terrain's track height and roadbed width of a layout of `systems`.
struct TerrainValues {
    std::optional<double> height;
    std::optional<double> half;
};

TerrainValues terrain_values(const Layout &l, const tracklib::Library &lib, const std::vector<std::string> &systems) {
    TerrainValues v;
    double margin = l.settings.effective_construction().roadbed_margin_mm;
    for (const auto &name : systems) {
        double h = lib.height_mm(name);
        if (!v.height || h > *v.height)
            v.height = h;
        if (const auto *sys = lib.system(name)) {
            double w = sys->bed_mm / 2 + margin;
            if (!v.half || w > *v.half)
                v.half = w;
        }
    }
    return v;
}

void write_terrain_values(Layout &l, const tracklib::Library &lib, const std::vector<std::string> &systems) {
    TerrainValues v = terrain_values(l, lib, systems);
    l.terrain->track_height_mm = v.height;
    l.terrain->roadbed_half_mm = v.half;
}

} // namespace

bool same_locked_content(const LockedContent &before, const LockedContent &after,
                         const Layout &changed) {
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
           same_multiset(before.signals, after.signals) &&
           same_multiset(before.tables, after.tables) &&
           same_multiset(before.magnets, after.magnets) &&
           same_multiset(before.ir_modules, after.ir_modules);
}

bool terrain_values_written(const Layout &l, const tracklib::Library &lib) {
    if (!l.terrain)
        return true;
    const TerrainValues v = terrain_values(l, lib, systems_used(l, lib));
    return v.height == l.terrain->track_height_mm && v.half == l.terrain->roadbed_half_mm;
}

Status refuse_locked_level(const Layout &l, const LevelKey &key) {
    if (layer_locked(l, key))
        return fail(std::string(kLockedLayerMessage));
    return {};
}

namespace {

// What `refuse_new_repeats` finds in one list that a command only appended
// to (or took nodes out of): an appended id now held twice that was held
// once or not at all before, the first in byte order.
std::optional<std::string> repeated_among(const std::vector<std::string> &appended,
                                          const std::function<std::size_t(std::string_view)> &count_now) {
    std::vector<std::string_view> ids(appended.begin(), appended.end());
    std::sort(ids.begin(), ids.end());
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t j = i;
        while (j < ids.size() && ids[j] == ids[i])
            ++j;
        const std::size_t now = count_now(ids[i]), added = j - i;
        const std::size_t before = now > added ? now - added : 0;
        if (now >= 2 && before <= 1)
            return std::string(ids[i]);
        i = j;
    }
    return std::nullopt;
}

// The locked-layer guard of both frames: what lies on locked layers before
// the operation, and the layout to put back when the operation changed it.
class LockedGuard {
public:
    LockedGuard(const Layout &l, Guard guard) {
        if (guard == Guard::guarded &&
            std::any_of(l.layers.begin(), l.layers.end(), [](const Layer &y) { return y.locked; })) {
            locked_ = LockedContent::of(l);
            saved_ = l;
        }
    }
    // After the operation: refused, with `l` as it was, when anything on a
    // locked layer changed.
    Status check(Layout &l) {
        if (locked_ && !same_locked_content(*locked_, LockedContent::of(l), l)) {
            l = std::move(*saved_);
            return fail(std::string(kLockedLayerMessage));
        }
        return {};
    }

private:
    std::optional<LockedContent> locked_;
    std::optional<Layout> saved_;
};

// The last steps of both frames. 7: unless the operation named them, the
// new open ends (`ends()`, node ids in byte order), those on new edges
// first. 8: unless the operation named them, the new edges (in byte order)
// are what changed.
template <class Ends>
void name_new_ends_and_edges(EditOutcome &out, std::vector<std::string> new_edges, Ends &&ends) {
    if (out.new_ends.empty()) {
        std::vector<EdgeEnd> found = ends();
        std::stable_partition(found.begin(), found.end(), [&](const EdgeEnd &e) {
            return std::binary_search(new_edges.begin(), new_edges.end(), e.edge);
        });
        out.new_ends = std::move(found);
    }
    if (out.changed.empty())
        out.changed = std::move(new_edges);
}

} // namespace

Result<EditOutcome> apply_indexed_frame(Layout &l, const tracklib::Library &lib, Guard guard,
                                        detail::TrackIndex &index, const IndexedOperationFn &op) {
    // 1. Nothing is taken of the whole layout before: the index notes what
    // the operation appends and where open ends come or go.
    index.begin_change();

    // 2.
    LockedGuard locked(l, guard);

    // 3.
    auto result = op(l, index);
    if (!result)
        return result;
    EditOutcome out = std::move(result).value();

    // 4.
    CV_TRY(locked.check(l));
    const std::pair<std::string_view, std::optional<std::string>> repeats[] = {
        {"edge", repeated_among(index.appended_edges(), [&](std::string_view id) { return index.edge_count(id); })},
        {"node", repeated_among(index.appended_nodes(), [&](std::string_view id) { return index.node_count(id); })},
        {"turnout",
         repeated_among(index.appended_turnouts(), [&](std::string_view id) { return index.turnout_count(id); })},
    };
    for (const auto &[kind, id] : repeats)
        if (id)
            return fail(std::string(kind) + " id " + *id + " is taken");

    // 5.
    if (l.terrain)
        write_terrain_values(l, lib, index.systems_used(l, lib));

    // 6. New edges: appended ids that no edge had before.
    std::vector<std::string> new_edges;
    for (const std::string &id : index.appended_edges())
        if (index.edge_count(id) == static_cast<std::size_t>(std::count(index.appended_edges().begin(),
                                                                         index.appended_edges().end(), id)))
            new_edges.push_back(id);
    std::sort(new_edges.begin(), new_edges.end());
    new_edges.erase(std::unique(new_edges.begin(), new_edges.end()), new_edges.end());

    // 7 and 8.
    name_new_ends_and_edges(out, std::move(new_edges), [&] {
        std::vector<EdgeEnd> ends;
        for (const std::string &n : index.opened(l))
            if (auto e = index.open_end_at(l, n))
                ends.push_back(std::move(*e));
        return ends;
    });
    return out;
}

namespace {

// The nodes of `after` that `before` does not hold, in byte order, each
// once. An edit mostly leaves the open ends as they were but for a few: the
// head and tail the two lists share are passed over in place, and only the
// ids between are looked for among those before.
std::vector<std::string> newly_open(const std::vector<std::string> &before,
                                    const std::vector<std::string_view> &after) {
    const std::size_t nb = before.size(), na = after.size();
    std::size_t head = 0;
    while (head < nb && head < na && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < nb - head && tail < na - head && before[nb - 1 - tail] == after[na - 1 - tail])
        ++tail;
    std::vector<std::string> fresh;
    const std::size_t from = head, to = na - tail;
    // A few ids are compared with every one before, not hashed.
    constexpr std::size_t kHashFrom = 8;
    if (to - from < kHashFrom) {
        for (std::size_t i = from; i < to; ++i)
            if (std::find(before.begin(), before.end(), after[i]) == before.end())
                fresh.emplace_back(after[i]);
    } else {
        IdMap was;
        was.reserve(nb);
        for (const std::string &n : before)
            was.emplace(n, 0);
        for (std::size_t i = from; i < to; ++i)
            if (!was.contains(after[i]))
                fresh.emplace_back(after[i]);
    }
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    return fresh;
}

} // namespace

Result<EditOutcome> apply_frame(Layout &l, const tracklib::Library &lib, Guard guard,
                                const OperationFn &op, FramePasses passes,
                                std::vector<detail::ListIdEnds> *id_ends) {
    const bool whole = passes == FramePasses::all;
    const bool values = whole || passes == FramePasses::moved;
    if (id_ends)
        id_ends->clear();
    // 1. Open ends and edge ids before.
    auto open_before = open_end_nodes(l);
    std::vector<IdList> ids_before;
    if (whole)
        ids_before = id_lists(l);

    // 2. The locked-layer guard.
    LockedGuard locked(l, guard);

    // 3. The operation.
    auto result = op(l);
    if (!result)
        return result;
    EditOutcome out = std::move(result).value();

    // 4. Compare what lies on locked layers.
    CV_TRY(locked.check(l));
    // Framed elements that named no changed edges added none, and a moved
    // group adds none: every id after them was held before them (the whole
    // pass's new edges are then none as well).
    IdChange edge_change;
    if (whole)
        CV_TRY(refuse_new_repeats(ids_before, l, edge_change, id_ends));

    // 5. Terrain values.
    if (l.terrain && values)
        write_terrain_values(l, lib, systems_used(l, lib));

    // 6. New edges, in byte order.
    std::vector<std::string> new_edges;
    for (std::size_t i = 0; i < edge_change.fresh.size(); ++i)
        if (!edge_change.known[i] && (new_edges.empty() || new_edges.back() != edge_change.fresh[i]))
            new_edges.emplace_back(edge_change.fresh[i]);

    // 7 and 8. The new open ends are the nodes open now that were not before.
    name_new_ends_and_edges(out, std::move(new_edges), [&] {
        const std::vector<std::string> fresh = newly_open(open_before, open_end_node_views(l));
        std::vector<EdgeEnd> ends;
        std::optional<detail::OpenEndIndex> index;
        if (fresh.size() > 4)
            index.emplace(l, fresh);
        for (const auto &n : fresh)
            if (auto e = index ? index->open_end_at(n) : open_end_at(l, n))
                ends.push_back(std::move(*e));
        return ends;
    });
    return out;
}

} // namespace cv::edit
