#include "app/canvas/tools/gesture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "app/app.hpp"
#include "app/cars/cable.hpp"
#include "app/plan_objects/buildings.hpp"
#include "app/plan_objects/masts.hpp"
#include "app/plan_objects/rotate.hpp"
#include "app/plan_objects/shapes.hpp"
#include "app/plan_objects/signals_edit.hpp"
#include "app/canvas/track/attach.hpp"
#include "app/canvas/track/connect.hpp"
#include "app/canvas/track/drag.hpp"
#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/tools/pending.hpp"
#include "app/canvas/view/piece_path.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layers.hpp"
#include "cv/layout/runs.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::gui {

namespace {

// Screen points.
constexpr double kPickPoints = 12;
constexpr double kTrackFirstPoints = 10;
constexpr double kTiny = 1e-6; // mm

// ---- handlers of other work --------------------------------------------------------
// Each is named where it stands among the stages; until its own work lands
// it takes nothing.

// A palette part let go over the plan goes on at the end it would attach
// to there, else free at the drop point; a flex card likewise.
bool palette_drop(App &app, const CanvasInput &in) {
    if (in.dropped_cable) {
        cable::add_cable_car(app, tools::plan_point(app, in, in.pointer));
        return true;
    }
    if (in.dropped_flex) {
        // A flex card: a straight piece of its product from the end it
        // would attach to, else from the drop point along +x.
        const Vec2 at = tools::plan_point(app, in, in.pointer);
        const std::optional<FlexCard> &card = *in.dropped_flex;
        const double length = card && card->length_mm > 0 ? card->length_mm : tools::kFlexDropDefaultMm;
        const std::optional<EdgeEnd> end = tools::attach_end_for_flex(app, at, length);
        app.flex_card = card;
        if (app.tool != Tool::Select) {
            app.cancel_pending();
            app.tool = Tool::Select;
        }
        app.place_flex(end, at);
        return true;
    }
    if (!in.dropped_part)
        return false;
    const auto &[system, part] = *in.dropped_part;
    const Vec2 at = tools::plan_point(app, in, in.pointer);
    app.last_part = *in.dropped_part;
    std::optional<EdgeEnd> end =
        tools::attach_end_for_part(app, system, part, at, app.part_port(system, part));
    app.add_part(system, part, std::move(end), at);
    return true;
}
bool rolling_stock_gesture(App &app, const CanvasInput &in) {
    return cars::click_vehicle(app, in);
}
bool run_mode_cable_car_click(App &app, Vec2 at) {
    return cable::run_mode_click(app, at);
}
// Rotating objects, stock dragged on the plan, signals, tunnel portals,
// bridges and cross-sections, the grade profile, cable cars and catenary
// masts, before the buildings.
bool feature_gestures_before_kits(App &app, const CanvasInput &in) {
    return rotate::rotate_canvas(app, in) || bridges::canvas_input(app, in) ||
           app.scene_pointer(in) || signals::signal_canvas(app, in) || masts::mast_canvas(app, in) ||
           cars::object_drag(app, in) || cable::canvas_interaction(app, in);
}
// Boards and module shapes, then terrain, after the hatches.
bool feature_gestures_after_hatches(App &app, const CanvasInput &in) {
    return shapes::interact(app, in) || app.terrain_pointer(in);
}
// The drags of pan, band, move and flex handles; true when a drag was
// under way.
bool drag_gesture(App &app, const CanvasInput &in) {
    return app.tool_drag(in);
}
// A click on the selected flex's pins and shape (Alt removes a pin, a
// click on an add handle splits, a double click adds a shape point).
bool selected_flex_click(App &app, const CanvasInput &in, Vec2 p) {
    const std::optional<FlexEdit> flex = app.selected_flex();
    if (!flex)
        return false;
    const Layout &l = app.layout();
    const std::optional<EndPose> start = flex->start_pose(l), end = flex->end_pose(l);
    if (!start || !end)
        return false;
    const double r = tools::pick_radius_mm(app);
    const std::vector<FlexHandle> handles = tools::flex_handles(l, *flex);
    auto update = [&](FlexEdit changed) {
        edit::UpdateFlex command;
        static_cast<FlexEdit &>(command) = std::move(changed);
        (void)app.apply(edit::EditCommand(std::move(command)));
        return true;
    };
    if (in.alt) {
        if (const std::optional<std::size_t> pin = tools::pin_at(handles, p, r); pin && *pin < flex->pins.size()) {
            FlexEdit changed = *flex;
            changed.pins.erase(changed.pins.begin() + static_cast<std::ptrdiff_t>(*pin));
            return update(std::move(changed));
        }
    }
    if (in.clicks == 1 || in.simulated_click)
        for (const FlexHandle &h : handles)
            if (h.handle == Handle::AddPin && Vec2::distance(h.pos, p) <= r) {
                if (std::optional<FlexEdit> split = tools::split_segment(*start, *end, *flex, h.index))
                    return update(std::move(*split));
                break;
            }
    if (in.clicks == 2) {
        const Result<std::vector<Vec2>> line = flex_shape::shape(*start, *end, *flex);
        if (!line.ok() || line->size() < 2)
            return false;
        const std::vector<Vec2> &pts = *line;
        std::size_t best = 0;
        double best_d = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            if (const double d = Vec2::distance((pts[i] + pts[i + 1]) * 0.5, p); d < best_d) {
                best_d = d;
                best = i;
            }
        if (best_d > 1.5 * r)
            return false;
        const Vec2 at = (pts[best] + pts[best + 1]) * 0.5, along = pts[best + 1] - pts[best];
        FlexEdit changed = *flex;
        const FlexPin pin{at.x, at.y, std::atan2(along.y, along.x) * 180.0 / std::numbers::pi, {}, {}};
        const std::optional<std::size_t> index =
            tools::pin_insert_index(changed.pins, pts, tools::nearest_vertex(pts, at));
        changed.pins.insert(index ? changed.pins.begin() + static_cast<std::ptrdiff_t>(*index) : changed.pins.end(), pin);
        changed.radius_mm.reset();
        return update(std::move(changed));
    }
    return false;
}
// The access hatch under the point, the last first.
std::optional<std::string> hatch_at(const Layout &l, Vec2 p) {
    for (auto it = l.hatches.rbegin(); it != l.hatches.rend(); ++it)
        if (tools::inside_outline(it->outline, p))
            return it->id;
    return std::nullopt;
}

// ---- the canvas's picks ------------------------------------------------------------

std::optional<std::size_t> piece_index_at(const App &app, Vec2 p, double radius) {
    auto hit = view::nearest_piece(app.drawn.paths, app.drawn.pickable, p, radius);
    if (!hit || hit->index >= app.layout().edges.size())
        return std::nullopt;
    return hit->index;
}

bool track_within(const App &app, Vec2 p, double radius) {
    return view::first_piece_within(app.drawn.paths, app.drawn.pickable, p, radius).has_value();
}

std::set<std::string> piece_of(const Layout &l, std::string_view edge) {
    const std::vector<std::string> ids = piece_edges(l, edge);
    return {ids.begin(), ids.end()};
}

void select_building(App &app, const std::string &id) {
    app.selected_edges.clear();
    app.marked_end.reset();
    app.selection = Selection{.kind = Selection::Kind::Building, .id = id, .index = 0};
}

const Building *building_by_id(const Layout &l, std::string_view id) {
    auto it = std::find_if(l.buildings.begin(), l.buildings.end(),
                           [&](const Building &b) { return b.id == id; });
    return it == l.buildings.end() ? nullptr : &*it;
}

const Hatch *hatch_by_id(const Layout &l, std::string_view id) {
    auto it = std::find_if(l.hatches.begin(), l.hatches.end(),
                           [&](const Hatch &h) { return h.id == id; });
    return it == l.hatches.end() ? nullptr : &*it;
}

// ---- clicks per tool -------------------------------------------------------------

bool select_click(App &app, const CanvasInput &in, Vec2 p, const std::optional<OpenEnd> &end) {
    const Layout &l = app.layout();
    const double r = tools::pick_radius_mm(app);
    const std::optional<std::size_t> piece = piece_index_at(app, p, r);
    if (piece && in.clicks == 3) {
        const std::string &id = l.edges[*piece].id;
        app.selected_edges =
            app.editable_ids(edit::transform::connected_track(l, piece_of(l, id), false));
        return true;
    }
    if (piece && in.clicks == 2) {
        if (auto run = grade::run_of_edge(l, piece_edges(l, l.edges[*piece].id).front())) {
            std::set<std::string> ids;
            for (const RunStep &s : run->steps)
                ids.insert(s.edge);
            app.selected_edges = app.editable_ids(edit::transform::expand_to_pieces(l, ids));
            return true;
        }
    }
    if (end) {
        app.marked_end = end->end;
    } else if (!piece) {
        app.clear_selection();
    } else {
        const std::set<std::string> clicked = piece_of(l, l.edges[*piece].id);
        const std::string first = piece_edges(l, l.edges[*piece].id).front();
        if (in.shift && app.select_anchor && app.selected_edges.contains(*app.select_anchor)) {
            if (auto between = tools::path_edges(l, *app.select_anchor, first))
                app.selected_edges = app.editable_ids(*between);
            else
                app.status = i18n::tr("sel-between-none");
        } else if (!in.shift && !in.command) {
            app.select_anchor = first;
            app.selected_edges = app.editable_ids(clicked);
        } else if (std::all_of(clicked.begin(), clicked.end(), [&](const std::string &id) {
                       return app.selected_edges.contains(id);
                   })) {
            for (const std::string &id : clicked)
                app.selected_edges.erase(id);
        } else {
            app.select_anchor = first;
            for (const std::string &id : app.editable_ids(clicked))
                app.selected_edges.insert(id);
        }
    }
    return !app.developer;
}

bool flex_click(App &app, const std::optional<OpenEnd> &end) {
    if (app.flex_start && end) {
        if (std::optional<double> radius = i18n::parse_length(app.typed_value);
            radius && std::isfinite(*radius)) {
            FlexEdit f = app.new_flex(*app.flex_start, end->end, std::nullopt);
            f.radius_mm = *radius;
            edit::AddFlex add;
            static_cast<FlexEdit &>(add) = std::move(f);
            app.flex_start.reset();
            app.typed_value.clear();
            (void)app.apply(edit::EditCommand(std::move(add)));
            return true;
        }
    }
    if (end && !app.flex_start)
        app.marked_end = end->end;
    return false;
}

// The node of the edge nearer the point.
std::string nearer_node(const Layout &l, const Edge &e, Vec2 p) {
    const Node *a = node_by_id(l, e.a), *b = node_by_id(l, e.b);
    if (!a || !b)
        return a ? e.a : e.b;
    const double da = Vec2::distance(Vec2{a->pos.x, a->pos.y}, p);
    const double db = Vec2::distance(Vec2{b->pos.x, b->pos.y}, p);
    return db < da ? e.b : e.a;
}

bool grade_click(App &app, Vec2 p, bool shift) {
    const Layout &l = app.layout();
    GradeView &g = app.grade_view;
    const std::optional<std::size_t> piece = piece_index_at(app, p, tools::pick_radius_mm(app));
    if (!piece) {
        g.edge.reset();
        app.selected_edges.clear();
        return true;
    }
    const std::string place = nearer_node(l, l.edges[*piece], p);
    // Shift: the stretch from the first place to this one, when a train
    // can go that way.
    if (shift && g.edge && g.from) {
        const std::optional<TrackRun> stretch = grade::path_between(l, *g.from, place);
        if (!stretch) {
            app.status = i18n::tr("grade-no-stretch");
            return true;
        }
        g.to = place;
        g.start_z = std::numeric_limits<double>::quiet_NaN();
        g.point.reset();
        app.selected_edges.clear();
        for (const RunStep &s : stretch->steps)
            app.selected_edges.insert(s.edge);
        return true;
    }
    if (auto run = grade::run_of_edge(l, piece_edges(l, l.edges[*piece].id).front())) {
        app.selected_edges.clear();
        for (const RunStep &s : run->steps)
            app.selected_edges.insert(s.edge);
        g = GradeView{};
        g.edge = l.edges[*piece].id;
        g.from = place;
    }
    return true;
}

bool connect_click(App &app, const std::optional<OpenEnd> &end) {
    if (!app.connect_first) {
        if (end)
            app.connect_first = end->end;
        return true;
    }
    const EdgeEnd first = *std::exchange(app.connect_first, std::nullopt);
    if (end && end->end != first)
        tools::start_connect(app, first, end->end);
    return true;
}

bool clicks(App &app, const CanvasInput &in) {
    if (!in.any_click())
        return false;
    const Vec2 p = tools::plan_point(app, in, in.pointer);
    const double r = tools::pick_radius_mm(app);
    const Layout &l = app.layout();

    // 1. Gap markers.
    for (const NearGap &g : gaps_of(l)) {
        if (Vec2::distance(g.middle, p) > 1.2 * r)
            continue;
        const Limits lim = l.settings.limits();
        if (g.distance_mm <= lim.tolerance_mm && g.angle_deg <= lim.tolerance_deg)
            (void)app.apply(edit::EditCommand(edit::Join{g.first, g.second}));
        else
            tools::start_connect(app, g.first, g.second);
        return true;
    }
    // 2. The open end under the pointer.
    const std::optional<OpenEnd> end = app.open_end_near(p, 1.3 * r);
    // 3. The selected flex's own handles.
    if ((app.tool == Tool::Select ||
         (app.tool == Tool::Flex && !app.flex_start && !app.flex_plate_start)) &&
        selected_flex_click(app, in, p))
        return true;
    // 4. By tool.
    switch (app.tool) {
    case Tool::Select:
        return select_click(app, in, p, end);
    case Tool::Flex:
        return flex_click(app, end);
    case Tool::Grade:
        return grade_click(app, p, in.shift);
    case Tool::Connect:
        return connect_click(app, end);
    case Tool::Draw:
    case Tool::Terrain:
    case Tool::Gap:
    case Tool::Section:
    case Tool::Point:
    case Tool::PlaceTrain:
        return false;
    }
    return false;
}

} // namespace

namespace tools {

double pick_radius_mm(const App &app) {
    return kPickPoints / double{app.view.zoom};
}

Vec2 plan_point(const App &app, const CanvasInput &in, Vec2 screen) {
    return (screen - in.origin) * (1.0 / double{app.view.zoom}) + app.view.pan;
}

std::optional<std::set<std::string>> path_edges(const Layout &l, std::string_view from,
                                                std::string_view to) {
    return edit::transform::edges_between(l, from, to);
}

bool inside_outline(const std::vector<Vec2> &o, Vec2 p) {
    if (o.size() < 3)
        return false;
    bool in = false;
    for (std::size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
        if ((o[i].y > p.y) != (o[j].y > p.y) &&
            p.x < (o[j].x - o[i].x) * (p.y - o[i].y) / (o[j].y - o[i].y) + o[i].x)
            in = !in;
    return in;
}

} // namespace tools

bool App::tool_gesture(const CanvasInput &in) {
    // 1.–2. Palette drops, rolling stock.
    if (palette_drop(*this, in) || rolling_stock_gesture(*this, in))
        return true;
    // 3. Run mode: cable cars take clicks, any drag pans.
    if (run_mode) {
        if (in.any_click() &&
            run_mode_cable_car_click(*this, tools::plan_point(*this, in, in.pointer)))
            return true;
        if (in.dragging)
            view.pan = view.pan - in.delta * (1.0 / double{view.zoom});
        return false;
    }
    // 4. Typed characters; never takes the frame.
    collect_typed(in);
    // 5. Feature handlers.
    if (feature_gestures_before_kits(*this, in) || kit_gesture(in) || hatch_gesture(in) ||
        feature_gestures_after_hatches(*this, in))
        return true;
    // 6. Drags; a release is all that happens in its frame.
    if (drag_gesture(*this, in) || in.drag_stopped)
        return true;
    // 7. Clicks.
    return clicks(*this, in);
}

bool App::kit_gesture(const CanvasInput &in) {
    if (tool != Tool::Select || run_mode)
        return false;
    const double track_mm = kTrackFirstPoints / double{view.zoom};
    if (selection.kind == Selection::Kind::Building && in.keys && in.delete_pressed) {
        (void)apply(edit::EditCommand(edit::RemoveBuilding{selection.id}));
        selection = Selection{};
        return true;
    }
    if (in.drag_started && !in.space && (in.primary_down || in.primary_released)) {
        const Vec2 p = tools::plan_point(*this, in, in.press);
        const bool on_track = track_within(*this, p, track_mm);
        const std::optional<std::string> b = buildings::building_at(*this, p);
        if (!b)
            return false;
        if (on_track && !(selection.kind == Selection::Kind::Building && selection.id == *b))
            return false;
        const Building *found = building_by_id(layout(), *b);
        if (!found)
            return false;
        kit_drag = KitDrag{.building = *b, .press = p, .start = found->pos, .current = found->pos};
        select_building(*this, *b);
        return true;
    }
    if (in.dragging && kit_drag) {
        kit_drag->current =
            kit_drag->start + (tools::plan_point(*this, in, in.pointer) - kit_drag->press);
        return true;
    }
    if (in.drag_stopped && kit_drag) {
        const KitDrag d = *std::exchange(kit_drag, std::nullopt);
        if (Vec2::distance(d.start, d.current) > kTiny) {
            if (const Building *found = building_by_id(layout(), d.building)) {
                Building moved = *found;
                moved.pos = d.current;
                (void)apply(edit::EditCommand(edit::PlaceBuilding{std::move(moved)}));
            }
        }
        return true;
    }
    if (in.any_click()) {
        const Vec2 p = tools::plan_point(*this, in, in.pointer);
        if (track_within(*this, p, track_mm))
            return false;
        if (std::optional<std::string> b = buildings::building_at(*this, p)) {
            select_building(*this, *b);
            return true;
        }
    }
    return false;
}

bool App::hatch_gesture(const CanvasInput &in) {
    if (tool != Tool::Select || run_mode)
        return false;
    if (selection.kind == Selection::Kind::Hatch && in.keys && in.delete_pressed) {
        (void)apply(edit::EditCommand(edit::RemoveHatch{selection.id}));
        selection = Selection{};
        return true;
    }
    if (in.drag_started && !in.space && (in.primary_down || in.primary_released)) {
        const Vec2 p = tools::plan_point(*this, in, in.press);
        const std::optional<std::string> h = hatch_at(layout(), p);
        if (!h || !(selection.kind == Selection::Kind::Hatch && selection.id == *h))
            return false;
        hatch_drag = HatchDrag{.id = *h, .start = p, .current = p};
        return true;
    }
    if (in.dragging && hatch_drag) {
        hatch_drag->current = tools::plan_point(*this, in, in.pointer);
        return true;
    }
    if (in.drag_stopped && hatch_drag) {
        const HatchDrag d = *std::exchange(hatch_drag, std::nullopt);
        const Hatch *found = hatch_by_id(layout(), d.id);
        if (found && Vec2::distance(d.start, d.current) > kTiny) {
            Hatch moved = *found;
            const Vec2 by = d.current - d.start;
            for (Vec2 &q : moved.outline)
                q = q + by;
            (void)apply(edit::EditCommand(edit::PlaceHatch{std::move(moved)}));
        }
        return true;
    }
    if (in.any_click()) {
        const Vec2 p = tools::plan_point(*this, in, in.pointer);
        if (track_within(*this, p, kTrackFirstPoints / double{view.zoom}) || buildings::building_at(*this, p))
            return false;
        if (std::optional<std::string> h = hatch_at(layout(), p)) {
            selection = Selection{.kind = Selection::Kind::Hatch, .id = *h, .index = 0};
            selected_edges.clear();
            marked_end.reset();
            return true;
        }
    }
    return false;
}

} // namespace cv::gui
