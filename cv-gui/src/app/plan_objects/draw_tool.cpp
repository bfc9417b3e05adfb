/*
 * Builds the description of the Draw tool: fixed keys, icon and action, plus two callbacks that
 * are handed the App whenever they are called. Both switch on the chosen shape, and the one for
 * typed sizes also looks at whether a point has been placed, so their answers follow the drawing
 * without the spec being rebuilt.
 */
#include "app/plan_objects/draw_tool.hpp"

#include "app/app.hpp"
#include "app/canvas/tools/typed.hpp"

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
    // Reached only by a value outside the enum, since the switch names each shape.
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

} // namespace cv::gui
