#include "app/plan_objects/layers.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/app.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/layers.hpp"

namespace cv::gui {

namespace layers {

LevelCounts objects_per_level(const Layout &l) {
    std::map<std::pair<std::string, std::string>, std::set<std::string>> edges;
    for (const Edge &e : l.edges) {
        LevelKey k = edge_level(l, e);
        edges[{std::move(k.plan), std::move(k.layer)}].insert(e.id);
    }
    LevelCounts out;
    for (const auto &entry : edges)
        out[entry.first] = edit::piece_count(l, entry.second);
    for (std::size_t i = 0; i < l.boards.size(); ++i) {
        LevelKey k = board_level(l, i);
        ++out[{std::move(k.plan), std::move(k.layer)}];
    }
    for (std::size_t i = 0; i < l.drawings.size(); ++i) {
        LevelKey k = drawing_level(l, i);
        ++out[{std::move(k.plan), std::move(k.layer)}];
    }
    return out;
}

const LevelCounts &objects_per_level(App &app) {
    if (!app.level_counts || app.level_counts->first != app.layout_revision)
        app.level_counts.emplace(app.layout_revision, objects_per_level(app.layout()));
    return app.level_counts->second;
}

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

std::string new_layer_name(const std::vector<Layer> &list) {
    for (std::size_t n = 1;; ++n) {
        std::string candidate = i18n::tr("lyr-new-name", {{"n", n}});
        if (std::none_of(list.begin(), list.end(),
                         [&](const Layer &l) { return l.name == candidate; }))
            return candidate;
    }
}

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

} // namespace layers

std::optional<LevelKey> App::active_layer() const {
    // The default level is where new track lands anyway: none to move it.
    if (active_level == LevelKey{})
        return std::nullopt;
    const std::vector<Layer> list = layer_list(layout());
    if (!layers::index_of(list, active_level))
        return std::nullopt;
    return active_level;
}

void App::set_active_level(LevelKey key) {
    active_level = std::move(key);
    // The tools that place buildings and modules read the layer by name.
    current_layer = active_level.layer;
}

void App::set_layer_flags(const LevelKey &key, std::optional<bool> hidden,
                          std::optional<bool> locked) {
    edit::SetLayerFlags c;
    c.plan = key.plan;
    c.name = key.layer;
    c.hidden = hidden;
    c.locked = locked;
    if (!apply_without_undo(edit::EditCommand(std::move(c))))
        return;
    if (hidden.value_or(false) || locked.value_or(false))
        drop_selection_on(key);
}

void App::drop_selection_on(const LevelKey &key) {
    const Layout &l = layout();
    auto on_level = [&](std::string_view edge_id) {
        const Edge *e = edge_by_id(l, edge_id);
        return e && edge_level(l, *e) == key;
    };
    std::erase_if(selected_edges, [&](const std::string &id) { return on_level(id); });
    if (marked_end && on_level(marked_end->edge))
        marked_end.reset();
    using K = Selection::Kind;
    bool drop = false;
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
        selection = Selection{};
}

void App::move_selection_to_layer(const LevelKey &key) {
    edit::SetLayer c;
    c.edges.assign(selected_edges.begin(), selected_edges.end());
    if (selection.kind == Selection::Kind::Drawing)
        c.drawings.push_back(selection.index);
    if (selection.kind == Selection::Kind::Board)
        c.boards.push_back(selection.index);
    if (c.edges.empty() && c.drawings.empty() && c.boards.empty()) {
        status = i18n::tr("lyr-select-first");
        return;
    }
    c.layer = key.layer;
    c.plan = key.plan;
    (void)apply(edit::EditCommand(std::move(c)));
}

std::size_t App::objects_on_level(const LevelKey &key) const {
    const LevelItems items = items_on_level(layout(), key);
    const std::set<std::string> ids(items.edges.begin(), items.edges.end());
    return edit::piece_count(layout(), ids) + items.boards.size() + items.drawings.size();
}

void App::show_only_layer(const LevelKey &key) {
    for (const Layer &layer : layer_list(layout())) {
        const bool wanted = layer.level() != key;
        if (layer.hidden != wanted)
            set_layer_flags(layer.level(), wanted, std::nullopt);
    }
}

void App::show_all_layers() {
    for (const Layer &layer : layer_list(layout())) {
        if (!layer.hidden)
            continue;
        edit::SetLayerFlags c;
        c.plan = layer.plan;
        c.name = layer.name;
        c.hidden = false;
        (void)apply_without_undo(edit::EditCommand(std::move(c)));
    }
}

void App::delete_layer(const LevelKey &key) {
    edit::DeleteLayer c;
    c.plan = key.plan;
    c.name = key.layer;
    if (apply(edit::EditCommand(std::move(c))) && active_level == key)
        set_active_level(LevelKey{});
}

void App::select_layer_track(const LevelKey &key) {
    const LevelItems items = items_on_level(layout(), key);
    selected_edges = std::set<std::string>(items.edges.begin(), items.edges.end());
    selection = Selection{};
}

} // namespace cv::gui
