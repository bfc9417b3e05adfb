/*
 * Computes new pan and zoom values for the plan view without storing them anywhere. Points are
 * gathered into a box, which is then fitted to the canvas; centring and zooming start from an
 * existing view instead. Each pan is worked out from the zoom that is finally used, after any
 * limit, so the intended point lands where it should.
 */
#include "app/canvas/view/zoom.hpp"

#include <algorithm>
#include <cmath>

namespace cv::gui::view {

void PlanBox::add(Vec2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    // The first point sets both corners; widening the zero defaults would pull the plan's origin
    // into the box.
    if (empty) {
        min = max = p;
        empty = false;
        return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
}

void PlanBox::add(std::span<const Vec2> points) {
    for (Vec2 p : points)
        add(p);
}

float clamp_zoom(double zoom) {
    return static_cast<float>(std::clamp(zoom, double{kMinZoom}, double{kMaxZoom}));
}

std::optional<View> fit(const PlanBox &box, float w, float h) {
    // Written as !(w > 0) so that a size that is not a number is refused too.
    if (box.empty || !(w > 0) || !(h > 0))
        return std::nullopt;
    const Vec2 size = box.max - box.min;
    const double ex = std::max(size.x, 1.0) * 1.1, ey = std::max(size.y, 1.0) * 1.1;
    // The tighter axis decides. A box of 1000 × 500 in a canvas of 800 × 600 gives min(800 / 1100,
    // 600 / 550), about 0.727.
    const double zoom = std::min(w / ex, h / ey);
    if (!std::isfinite(zoom) || !(zoom > 0))
        return std::nullopt;
    View v;
    // A plan of one point would ask for far more than the largest zoom.
    v.zoom = clamp_zoom(zoom);
    const Vec2 centre = (box.min + box.max) * 0.5;
    v.pan = centre - Vec2{w / 2.0, h / 2.0} * (1.0 / v.zoom);
    if (!std::isfinite(v.pan.x) || !std::isfinite(v.pan.y))
        return std::nullopt;
    return v;
}

View centred_on(const View &v, Vec2 point, float w, float h) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return v;
    View out = v;
    out.zoom = std::max(v.zoom, 1.0f);
    out.pan = point - Vec2{w / 2.0, h / 2.0} * (1.0 / out.zoom);
    return out;
}

double wheel_factor(double scroll_points, double pinch) {
    return std::exp(0.0015 * scroll_points) * pinch;
}

View zoom_about(const View &v, Vec2 offset, double factor) {
    if (!std::isfinite(factor) || !(factor > 0) || std::abs(factor - 1) <= 0.0001)
        return v;
    const float zoom = clamp_zoom(double{v.zoom} * factor);
    if (zoom == v.zoom)
        return v;
    View out = v;
    out.zoom = zoom;
    // The plan point under the offset is pan + offset / zoom, and must be the same before and
    // after. From pan 0 and zoom 1 to 2 at offset 100, the pan becomes 100 - 50 = 50, and plan
    // point 100 still shows at (100 - 50) × 2 = 100.
    out.pan = v.pan + offset * (1.0 / v.zoom) - offset * (1.0 / zoom);
    return out;
}

long zoom_percent(float zoom) {
    return std::lround(double{zoom} / kZoomHundred * 100.0);
}

} // namespace cv::gui::view
