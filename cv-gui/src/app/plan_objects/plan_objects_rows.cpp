// The plan objects' rows: the Draw tool among the tools, and each
// object's handling of the canvas among the plan gestures by its place in
// the order.

#include "app/canvas/tools/plan_gesture.hpp"
#include "app/canvas/tools/typed.hpp"
#include "app/core/editor.hpp"
#include "app/plan_objects/bridges_edit.hpp"
#include "app/plan_objects/buildings.hpp"
#include "app/plan_objects/draw_tool.hpp"
#include "app/plan_objects/hatches.hpp"
#include "app/plan_objects/masts.hpp"
#include "app/plan_objects/rotate.hpp"
#include "app/plan_objects/shapes.hpp"
#include "app/plan_objects/signals_edit.hpp"

namespace cv::gui {

namespace {

std::string_view draw_hint(DrawShape s) {
    switch (s) {
    case DrawShape::Rect:
        return "hint-draw-rect";
    case DrawShape::Circle:
        return "hint-draw-circle";
    case DrawShape::Polygon:
        return "hint-draw-polygon";
    case DrawShape::Line:
        return "hint-draw-line";
    }
    // Reached only if the value matches no enumerator; the rectangle's hint then stands in.
    return "hint-draw-rect";
}

// A rectangle's size before its first corner; a polygon's or a line's
// next side once it has a point.
std::optional<TypedKind> typed(const Editor &ed) {
    const PlanObjectsState &objects = ed.plan_objects_state();
    // Rectangle and the two point-by-point shapes use opposite tests: a size can be typed only
    // while no point is set, a side only after one is. A circle takes no typed input in either
    // state.
    switch (objects.draw_shape) {
    case DrawShape::Rect:
        if (objects.draw_tool.points.empty())
            return TypedKind::Rectangle;
        return std::nullopt;
    case DrawShape::Circle:
        return std::nullopt;
    case DrawShape::Polygon:
    case DrawShape::Line:
        if (!objects.draw_tool.points.empty())
            return TypedKind::Side;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// The hint is a function rather than a fixed key, so it follows draw_shape whenever it is called,
// without the spec being built again.
ToolSpec draw_tool() {
    return ToolSpec{
        .tool = Tool::Draw,
        .label_key = "tool-draw",
        .tip_key = "tool-draw-tip",
        .icon = 0xE3B4,
        .action = Action::ToolDraw,
        .draws = true,
        .hint = [](const Editor &ed) { return draw_hint(ed.plan_objects_state().draw_shape); },
        .typed = &typed,
    };
}

// The order numbers in these rows are distinct, running from 10 here to 100 for shapes. Changing
// one changes the gesture's place relative to the others, and the handlers depend on it where
// their targets overlap: each reports through its result whether it took the frame.
PlanGesture rotate::rotate_gesture() {
    return PlanGesture{.order = 10, .name = "rotate", .take = &rotate_canvas};
}

PlanGesture bridges::bridge_gesture() {
    return PlanGesture{.order = 20, .name = "bridges", .take = &canvas_input};
}

PlanGesture signals::signal_gesture() {
    return PlanGesture{.order = 40, .name = "signals", .take = &signal_canvas};
}

// mast_canvas can change state and still return false, as when a click beside the masts clears the
// pick, so a false result doesn't mean that nothing happened.
PlanGesture masts::mast_gesture() {
    return PlanGesture{.order = 50, .name = "masts", .take = &mast_canvas};
}

PlanGesture buildings::building_gesture() {
    return PlanGesture{.order = 80, .name = "buildings", .take = &kit_canvas};
}

PlanGesture hatches::hatch_gesture() {
    return PlanGesture{.order = 90, .name = "hatches", .take = &hatch_canvas};
}

PlanGesture shapes::shape_gesture() {
    return PlanGesture{.order = 100, .name = "shapes", .take = &interact};
}

} // namespace cv::gui
