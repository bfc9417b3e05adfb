/*
 * Turns the selected edges, shape, building or IR output, either by a given angle or by dragging a
 * handle on the canvas. edit_target decides what is acted on, turn_command builds the edit for it,
 * and target_centre and handle_points give the pivot and the handle's place. rotate_canvas joins
 * them: the press fixes target, centre and start angle in RotateDrag, and each later frame applies
 * just the difference between the angle wanted and the angle already applied. The first change
 * makes an undo step and the following ones are merged into it.
 */
#include "app/plan_objects/rotate.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/canvas/view/selection_facts.hpp"
#include "app/core/desktop/platform.hpp"
#include "app/core/editor.hpp"
#include "app/plan_objects/buildings.hpp"
#include "app/plan_objects/shapes.hpp"
#include "cv/edit/apply.hpp"

namespace cv::gui {

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;

const Building *find_building(const Layout &l, const std::string &id) {
    for (const Building &b : l.buildings)
        if (b.id == id)
            return &b;
    return nullptr;
}

const IrModule *find_ir_module(const Layout &l, const std::string &id) {
    for (const IrModule &m : l.ir_modules)
        if (m.id == id)
            return &m;
    return nullptr;
}

// `deg` taken into 0 ≤ d < 360.
double turn_into_circle(double deg) {
    // fmod keeps the sign of its input, so negatives need the extra turn: 390 gives 30, while -30
    // stays -30 and becomes 330.
    const double d = std::fmod(deg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// `deg` taken into −180 < d ≤ 180.
double turn_into_half(double deg) {
    // 270 becomes -90, while 180 stays 180 and -180 also becomes 180.
    const double d = turn_into_circle(deg);
    return d > 180.0 ? d - 360.0 : d;
}

// The output's point on the plan and the direction it aims in (degrees).
std::optional<Pose> ir_output_pose(const Layout &l, const EditTarget::IrOutput &t) {
    const IrModule *m = find_ir_module(l, t.module);
    if (!m || t.output >= m->outputs.size())
        return std::nullopt;
    const IrOutput &o = m->outputs[t.output];
    const Edge *e = edge_by_id(l, o.edge);
    if (!e)
        return std::nullopt;
    // An offset beyond either end of the edge is taken as that end, so the pose is always read on
    // the edge.
    const double s = std::clamp(o.offset_mm, 0.0, e->length_mm);
    const std::optional<Vec2> at = point_along(l, o.edge, s, o.lateral_mm);
    if (!at)
        return std::nullopt;
    // The sum isn't wrapped: an edge heading of 90 with aim BtoA and an offset of 10 gives 280.
    const double heading =
        e->pose_at(s).heading + (o.aim == Dir::BtoA ? 180.0 : 0.0) + o.aim_offset_deg;
    return Pose{*at, heading};
}

Vec2 to_screen(const CanvasState &canvas, Vec2 p, Vec2 origin) {
    return (p - canvas.view.pan) * double{canvas.view.zoom} + origin;
}

Vec2 to_plan(const CanvasState &canvas, Vec2 s, Vec2 origin) {
    return (s - origin) * (1.0 / double{canvas.view.zoom}) + canvas.view.pan;
}

// The plan points whose screen box the handle stands above.
std::vector<Vec2> outline_points(const Editor &ed, const EditTarget &target) {
    const Layout &l = ed.layout();
    std::vector<Vec2> out;
    if (const auto *edges = std::get_if<EditTarget::Edges>(&target.value)) {
        const LayoutIds &ids = ed.ids();
        for (const std::string &id : edges->ids) {
            const Edge *e = ids.edge(l, id);
            // One missing edge empties the whole outline, and handle_points then shows no handle
            // instead of one placed over part of the target.
            if (!e)
                return {};
            // Points between the ends are sampled too, because a curve can rise above the line
            // joining its ends.
            for (double f : {0.0, 0.25, 0.5, 0.75, 1.0})
                out.push_back(e->pose_at(f * e->length_mm).pos);
        }
    } else if (const auto *shape = std::get_if<EditTarget::Shape>(&target.value)) {
        if (const std::vector<Vec2> *o = shapes::outline_of(l, {shape->kind, shape->index}))
            out = *o;
    } else if (const auto *b = std::get_if<EditTarget::Building>(&target.value)) {
        if (const Building *found = find_building(l, b->id))
            out = buildings::footprint(l, *found);
    }
    return out;
}

double angle_deg(Vec2 from, Vec2 to) {
    return std::atan2(to.y - from.y, to.x - from.x) * kRadToDeg;
}

} // namespace

namespace rotate {

std::optional<EditTarget> edit_target(const Editor &ed) {
    if (ed.run_state().run_mode)
        return std::nullopt;
    const CanvasState &canvas = ed.canvas_state();
    // Selected edges win over the single selection, and the IR output counts only when neither
    // gives a target.
    if (!canvas.selected_edges.empty())
        return EditTarget{
            EditTarget::Edges{{canvas.selected_edges.begin(), canvas.selected_edges.end()}}};
    const Selection &selection = canvas.selection;
    if (selection.kind == Selection::Kind::Board || selection.kind == Selection::Kind::Drawing)
        return EditTarget{EditTarget::Shape{selection.kind, selection.index}};
    if (selection.kind == Selection::Kind::Building)
        return EditTarget{EditTarget::Building{selection.id}};
    if (const auto &ir = ed.cars_state().selected_ir_output)
        return EditTarget{EditTarget::IrOutput{ir->first, ir->second}};
    return std::nullopt;
}

bool turn_selection(Editor &ed, double degrees) {
    const std::optional<EditTarget> target = edit_target(ed);
    if (!target)
        return false;
    std::optional<edit::EditCommand> c = turn_command(ed, *target, degrees, std::nullopt);
    return c && ed.apply(std::move(*c)).ok();
}

std::optional<edit::EditCommand> turn_command(const Editor &ed, const EditTarget &target,
                                              double deg, std::optional<Vec2> about) {
    const Layout &l = ed.layout();
    if (const auto *edges = std::get_if<EditTarget::Edges>(&target.value))
        return edit::EditCommand(
            edit::Rotate{.edges = edges->ids, .about = about, .deg = deg, .strand = true});
    if (const auto *shape = std::get_if<EditTarget::Shape>(&target.value))
        return shapes::turn_command(ed, {shape->kind, shape->index}, deg, about);
    // `about` is not used for a building: it turns on its own position and only the heading
    // changes, so 350 turned by 15 becomes 5.
    if (const auto *b = std::get_if<EditTarget::Building>(&target.value)) {
        const Building *found = find_building(l, b->id);
        if (!found)
            return std::nullopt;
        Building turned = *found;
        turned.heading = turn_into_circle(turned.heading + deg);
        return edit::EditCommand(edit::PlaceBuilding{std::move(turned)});
    }
    const auto &ir = std::get<EditTarget::IrOutput>(target.value);
    const IrModule *m = find_ir_module(l, ir.module);
    if (!m || ir.output >= m->outputs.size())
        return std::nullopt;
    // The command places a whole module, so the module is copied and just this output's aim is
    // changed. The aim is kept within a half turn: 170 plus 20 becomes -170.
    IrModule turned = *m;
    IrOutput &o = turned.outputs[ir.output];
    o.aim_offset_deg = turn_into_half(o.aim_offset_deg + deg);
    return edit::EditCommand(edit::PlaceIrModule{std::move(turned)});
}

std::optional<Vec2> target_centre(const Editor &ed, const EditTarget &target) {
    const Layout &l = ed.layout();
    if (const auto *edges = std::get_if<EditTarget::Edges>(&target.value)) {
        // The edit library alone knows where its rotate turns a strand by
        // default: a half turn on a copy maps any turned point p to 2c - p.
        const Edge *first = edges->ids.empty() ? nullptr : edge_by_id(l, edges->ids.front());
        const Node *node = first ? node_by_id(l, first->a) : nullptr;
        if (!node)
            return std::nullopt;
        // The trial turn runs on a copy, so the plan and its undo steps are untouched. A node at
        // (10, 0) that lands at (-2, 0) gives the centre (4, 0), the mean of both. The flags must
        // match those in turn_command, or the centre found could differ from the one used.
        Layout copy = l;
        const edit::EditCommand half(
            edit::Rotate{.edges = edges->ids, .about = std::nullopt, .deg = 180, .strand = true});
        const edit::EditSession &session = ed.edit_session();
        if (!edit::apply_command(copy, session.library(), session.extensions(), half).ok())
            return std::nullopt;
        const Node *turned = node_by_id(copy, first->a);
        if (!turned)
            return std::nullopt;
        return (node->pos.xy() + turned->pos.xy()) * 0.5;
    }
    if (const auto *shape = std::get_if<EditTarget::Shape>(&target.value))
        return shapes::turn_pivot(ed, {shape->kind, shape->index});
    if (const auto *b = std::get_if<EditTarget::Building>(&target.value)) {
        const Building *found = find_building(l, b->id);
        return found ? std::optional<Vec2>(found->pos) : std::nullopt;
    }
    const std::optional<Pose> pose = ir_output_pose(l, std::get<EditTarget::IrOutput>(target.value));
    return pose ? std::optional<Vec2>(pose->pos) : std::nullopt;
}

std::optional<HandlePoints> handle_points(const Editor &ed, const EditTarget &target,
                                          Vec2 origin) {
    const CanvasState &canvas = ed.canvas_state();
    if (const auto *ir = std::get_if<EditTarget::IrOutput>(&target.value)) {
        const std::optional<Pose> pose = ir_output_pose(ed.layout(), *ir);
        if (!pose)
            return std::nullopt;
        // The lookup needs no null check here, because ir_output_pose has already found this
        // module and output.
        const IrOutput &o = find_ir_module(ed.layout(), ir->module)->outputs[ir->output];
        const Vec2 tip = pose->pos + dir(pose->heading) * o.range_mm;
        return HandlePoints{.handle = to_screen(canvas, tip, origin),
                            .base = to_screen(canvas, pose->pos, origin)};
    }
    // The selected edges' box is kept with the selection: a screen box is
    // the plan box's image, the view a shift and a positive scale.
    if (const auto *edges = std::get_if<EditTarget::Edges>(&target.value);
        edges && edges->ids.size() == canvas.selected_edges.size() &&
        std::equal(edges->ids.begin(), edges->ids.end(), canvas.selected_edges.begin())) {
        // Used only when the target's ids equal the current selection; any other edge target falls
        // through to the sampled outline below. Only the box's y0 edge is needed, since the handle
        // stands above the top.
        const std::optional<SelectionFacts::Box> &box = ed.selection_facts().outline;
        if (!box)
            return std::nullopt;
        const Vec2 lo = to_screen(canvas, Vec2{box->x0, box->y0}, origin);
        const Vec2 hi = to_screen(canvas, Vec2{box->x1, box->y0}, origin);
        if (!std::isfinite(lo.x) || !std::isfinite(hi.x) || !std::isfinite(lo.y))
            return std::nullopt;
        const double mid = (lo.x + hi.x) / 2;
        // With corners at x 100 and 300 and the top at y 200, the base is (200, 200) and the
        // handle (200, 174).
        return HandlePoints{.handle = {mid, lo.y - kHandleLift}, .base = {mid, lo.y}};
    }
    const std::vector<Vec2> points = outline_points(ed, target);
    if (points.empty())
        return std::nullopt;
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, top = x0;
    for (const Vec2 &p : points) {
        const Vec2 s = to_screen(canvas, p, origin);
        x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), top = std::min(top, s.y);
    }
    // The bounds start infinite and a NaN coordinate never replaces them, so this also rejects an
    // outline without one usable point.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(top))
        return std::nullopt;
    const double mid = (x0 + x1) / 2;
    return HandlePoints{.handle = {mid, top - kHandleLift}, .base = {mid, top}};
}

bool rotate_canvas(Editor &ed, const CanvasInput &in) {
    const CanvasState &canvas = ed.canvas_state();
    std::optional<RotateDrag> &drag = ed.plan_objects_state().rotate_drag;
    if (!tool_spec(canvas.tool).picks) {
        drag.reset();
        return false;
    }
    if (!drag) {
        // A drag whose button is already released in its starting frame is accepted as well; if it
        // is no longer dragging, the check further down ends it at once.
        if (!in.drag_started || !(in.primary_down || in.primary_released))
            return false;
        const std::optional<EditTarget> target = edit_target(ed);
        if (!target)
            return false;
        const std::optional<HandlePoints> h = handle_points(ed, *target, in.origin);
        if (!h || Vec2::distance(in.press, h->handle) > kHandleReach)
            return false;
        const std::optional<Vec2> centre = target_centre(ed, *target);
        if (!centre)
            return false;
        // Target and centre are frozen for the whole drag. Working the centre out again after each
        // applied turn could let the pivot wander.
        drag = RotateDrag{.target = *target,
                          .centre = *centre,
                          .start_deg = angle_deg(*centre, to_plan(canvas, in.press, in.origin)),
                          .applied_deg = 0,
                          .step = std::nullopt};
    }
    RotateDrag &d = *drag;
    // The turns were applied while dragging, so the release only forgets the drag. It still
    // returns true, keeping this frame from other gestures.
    if (!in.dragging) {
        drag.reset();
        return true;
    }
    const Vec2 p = to_plan(canvas, in.pointer, in.origin);
    // Within 1 mm of the centre the pointer's direction is too unsteady to give an angle, so the
    // last turn stands.
    if (Vec2::distance(p, d.centre) > 1.0) {
        const double step = in.shift ? 15.0 : 1.0;
        // Wraps the difference into -180 up to 180: from a start of 170 to a pointer angle of
        // -170, -340 + 540 = 200, less 180 is 20.
        const double total = turn_into_circle(angle_deg(d.centre, p) - d.start_deg + 540.0) - 180.0;
        // The shortest way from the applied angle to the new one, so a drag can pass the half
        // turn. With 175 applied and a total of -175, the change is 10 and the sum 185, not a jump
        // back.
        const double change = turn_into_circle(total - d.applied_deg + 540.0) - 180.0;
        // The sum is rounded, not the change, so rounding errors don't pile up: 37 with Shift
        // snaps to 30.
        const double wanted = std::round((change + d.applied_deg) / step) * step;
        if (std::abs(wanted - d.applied_deg) > 1e-9) {
            if (std::optional<edit::EditCommand> c =
                    turn_command(ed, d.target, wanted - d.applied_deg, d.centre)) {
                const bool done = d.step ? ed.apply_into_last_step(std::move(*c), *d.step).ok()
                                         : ed.apply(std::move(*c)).ok();
                if (done) {
                    // Recorded only after success. A refused turn leaves applied_deg as it was,
                    // and the next frame tries the full difference again.
                    d.step = ed.core_state().edit_count;
                    d.applied_deg = wanted;
                }
            }
        }
    }
    // Asks for another frame at once while the drag is held, even if nothing turned in this one.
    ed.desktop().repaint_after(std::chrono::milliseconds(0));
    return true;
}

std::string angle_text(double deg) {
    // Rounding comes before the sign test, so -0.4 reads as +0° and never as a negative zero.
    const long whole = std::lround(deg);
    return whole < 0 ? fmt::format("\u2212{}\u00b0", -whole) : fmt::format("+{}\u00b0", whole);
}

} // namespace rotate
} // namespace cv::gui
