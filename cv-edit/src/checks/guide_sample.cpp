#include "checks/guide_sample.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace cv::edit::car_check {

GuideSample guide_sample(const Edge &e, double total_mm, std::size_t n, std::size_t i) {
    const double s = static_cast<double>(i) * total_mm / static_cast<double>(n);
    const Pose p = e.pose_at(s);
    const double a = std::max(s - 10.0, 0.0);
    const double b = std::min(s + 10.0, total_mm);
    double turn = std::fmod(e.pose_at(b).heading - e.pose_at(a).heading + 540.0, 360.0);
    if (turn < 0)
        turn += 360.0;
    turn -= 180.0;
    double radius = std::numeric_limits<double>::infinity();
    if (!(std::abs(turn) < 1e-6 || b - a < 1e-6))
        radius = (b - a) / (turn * std::numbers::pi / 180.0);
    const Vec3 q = e.point_3d_at(s);
    return {p.pos.x, p.pos.y, s, q.z, p.heading, radius};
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
