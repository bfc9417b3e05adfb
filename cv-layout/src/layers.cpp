/*
 * Maps track, boards, drawings and buildings to levels, a level being a plan and a layer name, and
 * filters a layout by them. The level functions pass an object's own pair through the merge table
 * in the settings, and the listing, selecting and hiding code compares the result. Hidden and
 * locked flags live in the layout's layer entries, so a level without an entry counts as visible
 * and unlocked. Callers resolve a level first, because the flag lookups compare the key as given.
 */
#include "cv/layout/layers.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace cv {

LevelKey merged_level(const Layout &l, const LevelKey &key) {
    LevelKey cur = key;
    const auto &merges = l.settings.level_merges;
    // Merges chain: with A into B and B into C, a key on A comes out as C. The hop count ends a
    // cycle, which would otherwise loop forever; after 16 replacements the level reached is
    // returned.
    for (int hops = 0;;) {
        auto it = std::find_if(merges.begin(), merges.end(), [&](const LevelMerge &m) {
            return m.from_plan == cur.plan && m.from_layer == cur.layer;
        });
        if (it == merges.end())
            return cur;
        cur = {it->into_plan, it->into_layer};
        if (++hops > 15)
            return cur;
    }
}

LevelKey edge_level(const Layout &l, const Edge &e) {
    return merged_level(l, {e.source.plan, e.layer});
}
// Buildings carry no plan, so their level is looked up under the empty plan name.
LevelKey building_level(const Layout &l, const Building &b) {
    return merged_level(l, {"", b.layer});
}

LevelKey board_level(const Layout &l, std::size_t board) {
    if (board >= l.boards.size())
        return {};
    return merged_level(l, {l.boards[board].plan, l.boards[board].layer});
}

LevelKey drawing_level(const Layout &l, std::size_t drawing) {
    if (drawing >= l.drawings.size())
        return {};
    return merged_level(l, {l.drawings[drawing].plan, l.drawings[drawing].layer});
}

namespace {

bool has_layer(const std::vector<Layer> &layers, const LevelKey &k) {
    return std::any_of(layers.begin(), layers.end(),
                       [&](const Layer &x) { return x.plan == k.plan && x.name == k.layer; });
}

} // namespace

std::vector<Layer> layer_list(const Layout &l) {
    std::vector<Layer> out = l.layers;
    // Objects come in runs on one level: a level just met needs no second
    // look, and the default one (no layer name) none at all.
    std::string_view last_plan, last_layer;
    auto meet = [&](std::string_view plan, std::string_view layer) {
        if (layer.empty() || (plan == last_plan && layer == last_layer))
            return;
        last_plan = plan;
        last_layer = layer;
        // The run check above compares unmerged names, so it saves the merge lookup too.
        LevelKey k = merged_level(l, LevelKey{std::string(plan), std::string(layer)});
        if (!has_layer(out, k))
            out.push_back(Layer{k.layer, k.plan, false, false});
    };
    for (const Edge &e : l.edges)
        meet(e.source.plan, e.layer);
    for (const Board &b : l.boards)
        meet(b.plan, b.layer);
    for (const Drawing &d : l.drawings)
        meet(d.plan, d.layer);
    for (const Building &b : l.buildings)
        meet("", b.layer);
    // Entries whose level is merged into another leave the list; their objects were already met
    // under the target level.
    std::erase_if(out, [&](const Layer &x) { return merged_level(l, x.level()) != x.level(); });
    // The default level is listed even when nothing uses it.
    if (!has_layer(out, {}))
        out.push_back(Layer{});
    return out;
}

// The reference points into the layer vector, so adding or removing layers afterwards invalidates
// it.
Layer &layer_entry(Layout &l, const LevelKey &key) {
    auto find = [&]() {
        return std::find_if(l.layers.begin(), l.layers.end(), [&](const Layer &x) {
            return x.plan == key.plan && x.name == key.layer;
        });
    };
    if (auto it = find(); it != l.layers.end())
        return *it;
    // Stores the full list first, so levels known only from objects gain entries as well; a key
    // still not found is then appended with both flags off.
    l.layers = layer_list(l);
    if (auto it = find(); it != l.layers.end())
        return *it;
    l.layers.push_back(Layer{key.layer, key.plan, false, false});
    return l.layers.back();
}

bool layer_hidden(const Layout &l, const LevelKey &key) {
    return std::any_of(l.layers.begin(), l.layers.end(), [&](const Layer &x) {
        return x.hidden && x.plan == key.plan && x.name == key.layer;
    });
}

bool layer_locked(const Layout &l, const LevelKey &key) {
    return std::any_of(l.layers.begin(), l.layers.end(), [&](const Layer &x) {
        return x.locked && x.plan == key.plan && x.name == key.layer;
    });
}

// The key must be a merged level: one that is merged into another matches nothing. Boards and
// drawings are returned as indices, valid until those lists change.
LevelItems items_on_level(const Layout &l, const LevelKey &key) {
    LevelItems items;
    for (const Edge &e : l.edges)
        if (edge_level(l, e) == key)
            items.edges.push_back(e.id);
    for (std::size_t i = 0; i < l.boards.size(); ++i)
        if (board_level(l, i) == key)
            items.boards.push_back(i);
    for (std::size_t i = 0; i < l.drawings.size(); ++i)
        if (drawing_level(l, i) == key)
            items.drawings.push_back(i);
    return items;
}

bool any_layer_hidden(const Layout &l) {
    return std::any_of(l.layers.begin(), l.layers.end(), [](const Layer &x) { return x.hidden; });
}

std::optional<Layout> without_hidden_layers(const Layout &l) {
    // Without a hidden layer there is no copy to pay for, and the caller goes on using its own
    // layout.
    if (!any_layer_hidden(l))
        return std::nullopt;
    Layout out = l;
    std::erase_if(out.edges, [&](const Edge &e) { return layer_hidden(l, edge_level(l, e)); });
    // The set holds views into the ids of the copied edges, so it is filled after the erase, which
    // moves strings about.
    std::unordered_set<std::string_view> kept;
    for (const Edge &e : out.edges)
        kept.insert(e.id);
    // One hidden leg is enough to drop the whole turnout.
    std::erase_if(out.turnouts, [&](const Turnout &t) {
        return std::any_of(t.legs.begin(), t.legs.end(),
                           [&](const Leg &g) { return !kept.contains(g.end.edge); });
    });
    // A toe on hidden track is open in the copy, so that the copy still
    // indexes: a turnout must not name an edge that is gone.
    for (Turnout &t : out.turnouts)
        if (t.toe && !kept.contains(t.toe->edge))
            t.toe.reset();
    std::erase_if(out.gaps, [&](const Gap &g) { return !kept.contains(g.edge); });
    // Boards and drawings are decided by their index in the given layout.
    std::vector<Board> boards;
    for (std::size_t i = 0; i < l.boards.size(); ++i)
        if (!layer_hidden(l, board_level(l, i)))
            boards.push_back(l.boards[i]);
    out.boards = std::move(boards);
    std::vector<Drawing> drawings;
    for (std::size_t i = 0; i < l.drawings.size(); ++i)
        if (!layer_hidden(l, drawing_level(l, i)))
            drawings.push_back(l.drawings[i]);
    out.drawings = std::move(drawings);
    std::erase_if(out.buildings,
                  [&](const Building &b) { return layer_hidden(l, building_level(l, b)); });
    return out;
}

} // namespace cv
