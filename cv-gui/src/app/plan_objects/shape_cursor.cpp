/*
 * Picks the pointer look for the selected board or drawing without changing any state.
 * `hover_cursor` turns the pointer into plan coordinates, tests corners and then sides, and hands
 * the two ends of a side that was hit to `side_cursor`.
 */
#include "app/plan_objects/shape_cursor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/core/editor.hpp"
#include "app/plan_objects/shapes.hpp"

namespace cv::gui::shapes {

namespace {
// The same reach as the shape drags': 10 screen points.
constexpr double kNearPoints = 10;
} // namespace

PlanCursor side_cursor(Vec2 a, Vec2 b) {
    double deg = std::atan2(b.x - a.x, -(b.y - a.y)) * 180 / std::numbers::pi;
    // A side running down gives 180, which folds to 0 and the east-west arrow. `fmod` keeps the
    // sign, so a negative angle still needs the 180 added below.
    deg = std::fmod(deg, 180.0);
    if (deg < 0)
        deg += 180;
    if (deg < 22.5 || deg >= 157.5)
        return PlanCursor::ResizeEW;
    if (deg >= 67.5 && deg < 112.5)
        return PlanCursor::ResizeNS;
    return deg < 67.5 ? PlanCursor::ResizeNWSE : PlanCursor::ResizeNESW;
}

PlanCursor hover_cursor(const Editor &ed, const CanvasInput &in) {
    const CanvasState &canvas = ed.canvas_state();
    const Selection &s = canvas.selection;
    if (ed.run_state().run_mode || !tool_spec(canvas.tool).picks || !in.hovered ||
        ed.plan_objects_state().shape_drag ||
        (s.kind != Selection::Kind::Board && s.kind != Selection::Kind::Drawing))
        return PlanCursor::Default;
    const ShapeRef shape{s.kind, s.index};
    const Layout &l = ed.layout();
    const std::vector<Vec2> *outline = outline_of(l, shape);
    if (!outline)
        return PlanCursor::Default;
    const double zoom = std::max(double{canvas.view.zoom}, 1e-6);
    const double near = kNearPoints / zoom;
    const Vec2 p = (in.pointer - in.origin) * (1.0 / zoom) + canvas.view.pan;
    // Corners go first, as in `start_drag`: a point near a corner is near its sides too, so the
    // crosshair would otherwise hardly show.
    if (corner_near(l, shape, p, near))
        return PlanCursor::Crosshair;
    if (const std::optional<std::size_t> side = edge_near(l, shape, p, near)) {
        const std::size_t i = *side, j = (i + 1) % outline->size();
        return side_cursor((*outline)[i], (*outline)[j]);
    }
    return PlanCursor::Default;
}

} // namespace cv::gui::shapes
