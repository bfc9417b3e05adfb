#pragma once
// The plan view's pan and zoom: fitting a box of the plan into the canvas,
// centring on a point, and zooming about a point of the screen. Plain
// functions on `View`; the canvas reads its input and stores the result.
//
// screen = canvas corner + (plan − pan) × zoom, zoom in points per mm.

#include <optional>
#include <span>

#include "app/canvas/view/view.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui::view {

inline constexpr float kMinZoom = 0.01f, kMaxZoom = 20.0f;
// The zoom shown as 100 %.
inline constexpr float kZoomHundred = 0.3f;

// A plan box in mm; empty until a finite point is added.
struct PlanBox {
    Vec2 min{}, max{};
    bool empty = true;
    // Widens the box; a point with a coordinate that is not a number (or
    // is infinite) is left out.
    void add(Vec2 p);
    void add(std::span<const Vec2> points);
};

float clamp_zoom(double zoom);

// The view that shows `box` in a canvas of w × h points: the box's extent
// (at least 1 mm per axis) times 1.1 fills the canvas, its centre at the
// canvas centre, the zoom kept within 0.01 … 20. None for an empty box, a
// box or canvas that gives no finite view: the caller keeps its view.
std::optional<View> fit(const PlanBox &box, float w, float h);

// The view centred on `point`, zoomed in to at least 1 point per mm.
View centred_on(const View &v, Vec2 point, float w, float h);

// The factor of one frame's wheel and pinch: e^(0.0015 s) × z for a
// scroll of s points and a pinch factor z.
double wheel_factor(double scroll_points, double pinch);

// The view zoomed by `factor` (the result kept within 0.01 … 20) so that
// the plan point at `offset` (points from the canvas corner) stays there.
// A factor within 0.0001 of 1, or one that is not a finite positive
// number, leaves the view as it is; so does a zoom already at its limit.
View zoom_about(const View &v, Vec2 offset, double factor);

// zoom / 0.3 × 100, rounded to a whole number.
long zoom_percent(float zoom);

} // namespace cv::gui::view
