// The plan objects' rows: the Draw tool among the tools, and each
// object's handling of the canvas among the plan gestures by its place in
// the order. Each passes the editor on to its feature's functions.

#include "app/app.hpp"
#include "app/canvas/tools/plan_gesture.hpp"
#include "app/canvas/tools/typed.hpp"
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
    return "hint-draw-rect";
}

// A rectangle's size before its first corner; a polygon's or a line's
// next side once it has a point.
std::optional<TypedKind> typed(const App &app) {
    switch (app.draw_shape) {
    case DrawShape::Rect:
        if (app.draw_tool.points.empty())
            return TypedKind::Rectangle;
        return std::nullopt;
    case DrawShape::Circle:
        return std::nullopt;
    case DrawShape::Polygon:
    case DrawShape::Line:
        if (!app.draw_tool.points.empty())
            return TypedKind::Side;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

ToolSpec draw_tool() {
    return ToolSpec{
        .tool = Tool::Draw,
        .label_key = "tool-draw",
        .tip_key = "tool-draw-tip",
        .icon = 0xE3B4,
        .action = Action{4},
        .draws = true,
        .hint = [](const App &app) { return draw_hint(app.draw_shape); },
        .typed = &typed,
    };
}

namespace {

// A plan gesture's row that hands the editor on to `take`.
template <bool (*take)(Editor &, const CanvasInput &)>
PlanGesture gesture_row(int order, std::string_view name) {
    return PlanGesture{.order = order,
                       .name = name,
                       .take = [](App &app, const CanvasInput &in) { return take(app, in); }};
}

} // namespace

PlanGesture rotate::rotate_gesture() {
    return gesture_row<&rotate_canvas>(10, "rotate");
}

PlanGesture bridges::bridge_gesture() {
    return gesture_row<&canvas_input>(20, "bridges");
}

PlanGesture signals::signal_gesture() {
    return gesture_row<&signal_canvas>(40, "signals");
}

PlanGesture masts::mast_gesture() {
    return gesture_row<&mast_canvas>(50, "masts");
}

PlanGesture buildings::building_gesture() {
    return gesture_row<&kit_canvas>(80, "buildings");
}

PlanGesture hatches::hatch_gesture() {
    return gesture_row<&hatch_canvas>(90, "hatches");
}

PlanGesture shapes::shape_gesture() {
    return gesture_row<&interact>(100, "shapes");
}

} // namespace cv::gui
