#include "checks/guide_sample.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace cv::edit::car_check {

namespace {

// The heading (degrees, unwrapped) at distance `g` along a polyline, each
// segment's heading taken at its middle and joined linearly to the next,
// and carried on at the first and last slope to the ends. A guide saved as
// points of its curve turns at every point: its segments' own headings
// step there, and a window that holds one more point than another would
// count one more step of turn.
double middle_heading(const std::vector<Vec2> &pts, double g) {
    double along = 0, before_mid = 0, before_h = 0, unwrapped = 0;
    std::optional<double> before_slope;
    bool first = true;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const double len = Vec2::distance(pts[i], pts[i + 1]);
        if (!(len > kZeroLength)) {
            along += std::max(len, 0.0);
            continue;
        }
        const double h = heading_of(pts[i + 1] - pts[i]);
        const double mid = along + len / 2;
        if (first) {
            unwrapped = h;
            first = false;
            if (g <= mid) {
                // Before the first middle: the next segment's slope, found below.
                before_mid = mid;
                before_h = unwrapped;
                along += len;
                continue;
            }
        } else {
            double step = std::fmod(h - before_h + 540.0, 360.0);
            if (step < 0)
                step += 360.0;
            unwrapped = before_h + (step - 180.0);
            const double slope = (unwrapped - before_h) / std::max(mid - before_mid, kMinDivisor);
            if (g <= mid)
                return before_h + (g - before_mid) * slope;
            before_slope = slope;
        }
        before_mid = mid;
        before_h = unwrapped;
        along += len;
    }
    return before_h + (g - before_mid) * before_slope.value_or(0.0);
}

double heading_along(const Edge &e, double s) {
    if (const auto *p = std::get_if<Polyline>(&e.geometry); p && p->points.size() > 2)
        return middle_heading(p->points, e.geometry_distance(s));
    return e.pose_at(s).heading;
}

} // namespace

GuideSample guide_sample(const Edge &e, double total_mm, std::size_t n, std::size_t i) {
    const double s = static_cast<double>(i) * total_mm / static_cast<double>(n);
    const Pose p = e.pose_at(s);
    const double a = std::max(s - 10.0, 0.0);
    const double b = std::min(s + 10.0, total_mm);
    double turn = std::fmod(heading_along(e, b) - heading_along(e, a) + 540.0, 360.0);
    if (turn < 0)
        turn += 360.0;
    turn -= 180.0;
    double radius = std::numeric_limits<double>::infinity();
    if (!(std::abs(turn) < 1e-6 || b - a < 1e-6))
        radius = (b - a) / (turn * std::numbers::pi / 180.0);
    return {p.pos.x, p.pos.y, s, e.height_at(s), p.heading, radius};
}

std::size_t guide_steps(double total_mm) {
    const double n = std::ceil(total_mm / 5.0);
    if (!(n >= 1))
        return 1;
    if (n >= static_cast<double>(kMaxGuideSteps))
        return kMaxGuideSteps;
    return static_cast<std::size_t>(n);
}

std::vector<GuideSample> guide_samples(const Edge &e) {
    const std::size_t n = guide_steps(e.length_mm);
    std::vector<GuideSample> out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
        out.push_back(guide_sample(e, e.length_mm, n, i));
    return out;
}

} // namespace cv::edit::car_check
