#include "app/canvas/tools/pending.hpp"

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/index.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

namespace {

const Node *find_node(const Layout &l, std::string_view id) {
    auto it =
        std::find_if(l.nodes.begin(), l.nodes.end(), [&](const Node &n) { return n.id == id; });
    return it == l.nodes.end() ? nullptr : &*it;
}

// An end the tools may use: its node exists and no shown edge hides it.
bool usable(const App &app, const EdgeEnd &end) {
    std::optional<std::string> node = end_node(app.layout(), end);
    return node && find_node(app.layout(), *node) && !app.hidden_nodes.contains(*node);
}

// The selection as the flex tools see it: one flex track, or exactly one
// piece with an edge that could be adopted as flex.
bool selection_is_flex(const App &app) {
    return app.selected_flex().has_value();
}
bool selection_adoptable(const App &app) {
    const Layout &l = app.layout();
    const std::vector<std::string> piece = piece_edges(l, *app.selected_edges.begin());
    return std::set<std::string>(piece.begin(), piece.end()) == app.selected_edges &&
           tools::any_adoptable(app.selected_edges, l, tracklib::Library::global());
}

std::optional<std::string> tool_rule_hint(const App &app) {
    const ToolSpec &spec = tool_spec(app.tool);
    return spec.rule_hint ? spec.rule_hint(app) : std::nullopt;
}

} // namespace

std::vector<NearGap> gaps_of(const Layout &l) {
    return find_gaps(l);
}

namespace tools {

std::optional<std::string> selected_flex_hint(const App &app) {
    if (app.selected_edges.empty())
        return std::nullopt;
    if (selection_is_flex(app))
        return i18n::tr("hint-flex-selected");
    if (selection_adoptable(app))
        return i18n::tr("hint-imported-flex");
    return std::nullopt;
}

DragKind drag_kind(const App &app) {
    const Drag &d = app.drag;
    if (d.as<Drag::Pan>())
        return DragKind::Pan;
    if (d.as<Drag::Band>())
        return DragKind::Band;
    if (d.as<Drag::Move>())
        return DragKind::Move;
    if (d.as<Drag::Handle>())
        return DragKind::Handle;
    return DragKind::None;
}

std::optional<SnapHint> move_snap_hint(const App &app) {
    const Drag::Move *m = app.drag.as<Drag::Move>();
    if (!m || !m->snap)
        return std::nullopt;
    const MoveSnap &s = *m->snap;
    return SnapHint{s.plate, s.joins, s.gap_mm, s.angle_deg, s.pos};
}

void reset_drag(App &app) {
    // The rest of a dropped drag pans the view; its release does nothing.
    app.drag = Drag{};
    app.drag_guides.reset();
    app.drag_samples.clear();
}

std::optional<std::string> drag_hint(DragKind kind, const std::optional<SnapHint> &snap) {
    if (kind == DragKind::Band)
        return i18n::tr("hint-band");
    if (kind != DragKind::Move)
        return std::nullopt;
    if (!snap)
        return i18n::tr("hint-moving");
    const std::string deg = i18n::fmt_decimal(snap->angle_deg, 1);
    if (snap->plate)
        return i18n::tr("hint-snap-plate", {{"plate", *snap->plate}, {"deg", deg}});
    const std::string mm = i18n::fmt_decimal(snap->gap_mm, 1);
    return i18n::tr(snap->joins ? "hint-snap-join" : "hint-snap-far", {{"mm", mm}, {"deg", deg}});
}

} // namespace tools

std::optional<std::string> App::tool_hint() const {
    if (std::optional<TypedKind> kind = typed_kind(); kind && !typed_value.empty())
        return typed_prompt(*kind, typed_value);
    const tools::DragKind drag = tools::drag_kind(*this);
    if (drag == tools::DragKind::Move || drag == tools::DragKind::Band)
        return tools::drag_hint(drag, tools::move_snap_hint(*this));
    return tool_rule_hint(*this);
}

bool App::cancel_pending() {
    const bool had = CanvasState::pending() || PlanObjectsState::pending() ||
                     TerrainState::pending() || CarsState::pending();
    CoreState::cancel();
    CanvasState::cancel();
    PlanObjectsState::cancel();
    TerrainState::cancel();
    ModulesState::cancel();
    CarsState::cancel();
    RunState::cancel();
    WindowsState::cancel();
    OrvintaState::cancel();
    PaletteState::cancel();
    InspectorState::cancel();
    return had;
}

void App::cycle_current_end(bool backwards) {
    std::vector<OpenEnd> ends = tools::open_end_poses(layout());
    std::erase_if(ends, [&](const OpenEnd &e) { return !usable(*this, e.end); });
    std::stable_sort(ends.begin(), ends.end(), [](const OpenEnd &a, const OpenEnd &b) {
        return a.pos.x != b.pos.x ? a.pos.x < b.pos.x : a.pos.y < b.pos.y;
    });
    if (ends.empty()) {
        marked_end.reset();
        return;
    }
    std::size_t next = 0;
    if (marked_end) {
        auto it = std::find_if(ends.begin(), ends.end(),
                               [&](const OpenEnd &e) { return e.end == *marked_end; });
        if (it != ends.end()) {
            const auto i = static_cast<std::size_t>(it - ends.begin());
            next = backwards ? (i == 0 ? ends.size() - 1 : i - 1) : (i + 1) % ends.size();
        }
    }
    marked_end = ends[next].end;
}

void App::raise_selection(double dz) {
    if (!selected_edges.empty()) {
        edit::Raise r;
        r.edges.assign(selected_edges.begin(), selected_edges.end());
        r.dz = dz;
        (void)apply(edit::EditCommand(std::move(r)));
        return;
    }
    if (!marked_end)
        return;
    std::optional<std::string> node = end_node(layout(), *marked_end);
    if (!node)
        return;
    const Node *n = find_node(layout(), *node);
    edit::SetHeights h;
    h.nodes = {{*node, (n ? n->pos.z : 0.0) + dz}};
    (void)apply(edit::EditCommand(std::move(h)));
}

std::optional<OpenEnd> App::open_end_near(Vec2 point, double radius) const {
    std::optional<OpenEnd> best;
    double best_d = radius;
    for (OpenEnd &e : tools::open_end_poses(layout())) {
        const double d = std::hypot(e.pos.x - point.x, e.pos.y - point.y);
        if (d < best_d || (!best && d == best_d)) {
            best_d = d;
            best = std::move(e);
        }
    }
    return best;
}

} // namespace cv::gui
