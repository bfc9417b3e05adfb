/*
 * Routes one frame of canvas input to the first handler that takes it. App::tool_gesture tries
 * drops and vehicles, then in run mode only cable cars and panning, otherwise the ordered feature
 * gestures, drags and clicks; true means that later handlers do not see the frame. The feature
 * order is built and checked once, in plan_gestures. Hits are tested in plan mm, so pointer
 * positions and pick radii are first converted with the current zoom.
 */
#include "app/canvas/tools/gesture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "app/app.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/cars/cable.hpp"
#include "app/canvas/tools/plan_gesture.hpp"
#include "app/cars/cars_edit.hpp"
#include "app/plan_objects/bridges_edit.hpp"
#include "app/plan_objects/buildings.hpp"
#include "app/plan_objects/hatches.hpp"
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
#include "app/terrain/scenes.hpp"
#include "app/terrain/terrain_tool.hpp"
#include "cv/base/check.hpp"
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

// A palette part let go over the plan goes on at the end it would attach
// to there, else free at the drop point; a flex card likewise.
bool palette_drop(App &ed, const CanvasInput &in) {
    if (in.dropped_cable) {
        cable::add_cable_car(ed, tools::plan_point(ed, in, in.pointer));
        return true;
    }
    if (in.dropped_flex) {
        // A flex card: a straight piece of its product from the end it
        // would attach to, else from the drop point along +x.
        const Vec2 at = tools::plan_point(ed, in, in.pointer);
        // Two optionals are nested: the outer one says that a flex was dropped, the inner one may
        // be empty for a flex without a card. An empty card or a length of 0 or less falls back to
        // the default length.
        const std::optional<FlexCard> &card = *in.dropped_flex;
        const double length = card && card->length_mm > 0 ? card->length_mm : tools::kFlexDropDefaultMm;
        const std::optional<EdgeEnd> end = tools::attach_end_for_flex(ed, at, length);
        ed.flex_card = card;
        // Leaves a tool that does not pick before the flex is placed, dropping its half-finished
        // work; a picking tool stays active.
        if (!tool_spec(ed.tool).picks) {
            ed.cancel_pending();
            ed.tool = Tool::Select;
        }
        ed.place_flex(end, at);
        return true;
    }
    if (!in.dropped_part)
        return false;
    const auto &[system, part] = *in.dropped_part;
    const Vec2 at = tools::plan_point(ed, in, in.pointer);
    ed.last_part = *in.dropped_part;
    // No end within reach leaves this empty, and the part is then placed free at the drop point.
    std::optional<EdgeEnd> end =
        tools::attach_end_for_part(ed, system, part, at, ed.part_port(system, part));
    tools::add_part(ed, system, part, std::move(end), at);
    return true;
}
bool rolling_stock_gesture(App &ed, const CanvasInput &in) {
    return cars::click_vehicle(ed, in);
}
bool run_mode_cable_car_click(App &ed, Vec2 at) {
    return cable::run_mode_click(ed, at);
}
// The drags of pan, band, move and flex handles; true when a drag was
// under way.
bool drag_gesture(App &ed, const CanvasInput &in) {
    return ed.tool_drag(in);
}
// A click on the selected flex's pins and shape (Alt removes a pin, a
// click on an add handle splits, a double click adds a shape point).
bool selected_flex_click(App &ed, const CanvasInput &in, Vec2 p) {
    const std::optional<FlexEdit> flex = tools::selected_flex(ed);
    if (!flex)
        return false;
    const Layout &l = ed.layout();
    const std::optional<EndPose> start = flex->start_pose(l), end = flex->end_pose(l);
    // Without both end poses there is no shape to click on; false lets the click go on to the
    // tool.
    if (!start || !end)
        return false;
    const double r = tools::pick_radius_mm(ed);
    const std::vector<FlexHandle> handles = tools::flex_handles(l, *flex);
    // UpdateFlex is a FlexEdit with more around it, so assigning through the base reference fills
    // in just that part. True is returned even when the edit is refused, so the click is still
    // used up.
    auto update = [&](FlexEdit changed) {
        edit::UpdateFlex command;
        static_cast<FlexEdit &>(command) = std::move(changed);
        (void)ed.apply(edit::EditCommand(std::move(command)));
        return true;
    };
    if (in.alt) {
        // An Alt click that hits no pin falls through to the add handles and the double click
        // below.
        if (const std::optional<std::size_t> pin = tools::pin_at(handles, p, r); pin && *pin < flex->pins.size()) {
            FlexEdit changed = *flex;
            changed.pins.erase(changed.pins.begin() + static_cast<std::ptrdiff_t>(*pin));
            return update(std::move(changed));
        }
    }
    // Only the first click of a series splits here, so the second click of a double click can
    // reach the shape branch. Simulated clicks pass whatever their count.
    if (in.clicks == 1 || in.simulated_click)
        for (const FlexHandle &h : handles)
            if (h.handle == Handle::AddPin && Vec2::distance(h.pos, p) <= r) {
                if (std::optional<FlexEdit> split = tools::split_segment(*start, *end, *flex, h.index))
                    return update(std::move(*split));
                break;
            }
    if (in.clicks == 2) {
        // The size check guarantees at least one segment, so best and best + 1 below are valid.
        const Result<std::vector<Vec2>> line = flex_shape::shape(*start, *end, *flex);
        if (!line.ok() || line->size() < 2)
            return false;
        const std::vector<Vec2> &pts = *line;
        std::size_t best = 0;
        double best_d = std::numeric_limits<double>::infinity();
        // Distance is measured to segment midpoints, because the new pin will sit on one of them.
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            if (const double d = Vec2::distance((pts[i] + pts[i + 1]) * 0.5, p); d < best_d) {
                best_d = d;
                best = i;
            }
        // A double click farther off than one and a half pick radii is not meant for this flex and
        // is left to the tool.
        if (best_d > 1.5 * r)
            return false;
        const Vec2 at = (pts[best] + pts[best + 1]) * 0.5, along = pts[best + 1] - pts[best];
        FlexEdit changed = *flex;
        // The pin takes its heading from the segment, so it lies along the present shape: a
        // direction of (1, 1) gives 45 degrees.
        const FlexPin pin{at.x, at.y, std::atan2(along.y, along.x) * 180.0 / std::numbers::pi, {}, {}};
        // Pins are kept in their order along the shape; without an index the new one goes last.
        const std::optional<std::size_t> index =
            tools::pin_insert_index(changed.pins, pts, tools::nearest_vertex(pts, at));
        changed.pins.insert(index ? changed.pins.begin() + static_cast<std::ptrdiff_t>(*index) : changed.pins.end(), pin);
        // Clears a radius set on the flex, so the edit carries the new pin without one.
        changed.radius_mm.reset();
        return update(std::move(changed));
    }
    return false;
}
bool clicks(App &ed, const CanvasInput &in) {
    if (!in.any_click())
        return false;
    const Vec2 p = tools::plan_point(ed, in, in.pointer);
    const double r = tools::pick_radius_mm(ed);
    const Layout &l = ed.layout();

    // 1. Gap markers.
    for (const NearGap &g : gaps_of(l)) {
        // The first marker within reach wins, not the nearest. With a pick radius of 6 mm at zoom
        // 2 the reach is 7.2 mm, and 7.8 mm for the open end below.
        if (Vec2::distance(g.middle, p) > 1.2 * r)
            continue;
        const Limits lim = l.settings.limits();
        // Distance and angle must both be within tolerance, limits included, for a direct join;
        // otherwise the two ends start a connection.
        if (g.distance_mm <= lim.tolerance_mm && g.angle_deg <= lim.tolerance_deg)
            (void)ed.apply(edit::EditCommand(edit::Join{g.first, g.second}));
        else
            tools::start_connect(ed, g.first, g.second);
        return true;
    }
    // 2. The open end under the pointer.
    const std::optional<OpenEnd> end = tools::open_end_near(ed, p, 1.3 * r);
    // 3. The selected flex's own handles.
    const ToolSpec &spec = tool_spec(ed.tool);
    // Comes before the tool's own click, so a handle lying over other track still reshapes the
    // selected flex.
    if (spec.reshapes_flex && spec.reshapes_flex(ed) && selected_flex_click(ed, in, p))
        return true;
    // 4. The tool's own.
    return spec.click && spec.click(ed, ToolClick{in, p, end});
}

// Every feature's gesture row; each names its place in the order.
std::vector<PlanGesture> sorted_gestures() {
    std::vector<PlanGesture> rows{
        rotate::rotate_gesture(),
        bridges::bridge_gesture(),
        scene_gesture(),
        signals::signal_gesture(),
        masts::mast_gesture(),
        cars::car_drag_gesture(),
        cable::cable_gesture(),
        buildings::building_gesture(),
        hatches::hatch_gesture(),
        shapes::shape_gesture(),
        terrain_gesture(),
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PlanGesture &a, const PlanGesture &b) { return a.order < b.order; });
    // After sorting, equal orders stand next to each other, so comparing neighbours finds each
    // clash.
    for (std::size_t i = 1; i < rows.size(); ++i)
        CV_CHECK(rows[i - 1].order != rows[i].order, "each plan gesture has its own order");
    return rows;
}

} // namespace

std::span<const PlanGesture> plan_gestures() {
    // Built on the first call and kept for the program's life, so the returned span stays valid.
    static const std::vector<PlanGesture> rows = sorted_gestures();
    return rows;
}

namespace tools {

std::optional<std::size_t> piece_index_at(const Editor &ed, Vec2 p, double radius) {
    const DrawnPlan &drawn = ed.drawn_plan();
    auto hit = view::nearest_piece(drawn.paths, drawn.pickable, p, radius, drawn.pick_bounds());
    // A drawn path past the layout's edges is refused, so callers can index the edges with the
    // result.
    if (!hit || hit->index >= ed.layout().edges.size())
        return std::nullopt;
    return hit->index;
}

bool track_within(const Editor &ed, Vec2 p, double radius) {
    const DrawnPlan &drawn = ed.drawn_plan();
    // Any hit answers the question, so the search need not find the nearest piece.
    return view::first_piece_within(drawn.paths, drawn.pickable, p, radius, drawn.pick_bounds()).has_value();
}

double pick_radius_mm(const CanvasState &canvas) {
    // Keeps the reach constant on screen: 12 points are 6 mm at zoom 2 and 24 mm at zoom 0.5.
    return kPickPoints / double{canvas.view.zoom};
}

Vec2 plan_point(const CanvasState &canvas, const CanvasInput &in, Vec2 screen) {
    // The pan is the plan point at the canvas origin. With origin (100, 50), zoom 2 and pan (10,
    // 10), screen (300, 150) becomes (110, 60).
    return (screen - in.origin) * (1.0 / double{canvas.view.zoom}) + canvas.view.pan;
}

std::optional<std::set<std::string>> path_edges(const Layout &l, std::string_view from,
                                                std::string_view to) {
    return edit::transform::edges_between(l, from, to);
}

} // namespace tools

// The first condition short-circuits, so a frame with a palette drop never reaches the vehicle
// click.
bool App::tool_gesture(const CanvasInput &in) {
    // 1.–2. Palette drops, rolling stock.
    if (palette_drop(*this, in) || rolling_stock_gesture(*this, in))
        return true;
    // 3. Run mode: cable cars take clicks, any drag pans.
    if (run_mode) {
        if (in.any_click() &&
            run_mode_cable_car_click(*this, tools::plan_point(*this, in, in.pointer)))
            return true;
        // Subtracting makes the plan follow the pointer: 20 points to the right at zoom 2 lower
        // pan.x by 10 mm.
        if (in.dragging)
            view.pan = view.pan - in.delta * (1.0 / double{view.zoom});
        // Returning here keeps the editing gestures below out of run mode; a pan does not claim
        // the frame.
        return false;
    }
    // 4. Typed characters; never takes the frame.
    collect_typed(in);
    // 5. The features' gestures, in their order.
    for (const PlanGesture &g : plan_gestures())
        if (g.take(*this, in))
            return true;
    // 6. Drags; a release is all that happens in its frame.
    if (drag_gesture(*this, in) || in.drag_stopped)
        return true;
    // 7. Clicks.
    return clicks(*this, in);
}

} // namespace cv::gui
