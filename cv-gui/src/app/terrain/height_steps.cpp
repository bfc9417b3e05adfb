/*
 * Produces profile points, each a distance paired with a height rounded to half a millimetre,
 * either from the ground field directly or by linear interpolation between stored samples.
 */
#include "app/terrain/height_steps.hpp"

#include <algorithm>
#include <cmath>

namespace cv::gui {

namespace {

double half_mm(double h) {
    // Ties round away from zero: 10.75 doubles to 21.5, rounds to 22 and gives 11.0.
    return std::round(2 * h) / 2;
}

} // namespace

std::pair<double, double> ground_sample_on_segment(Vec2 start, Vec2 direction, double length_mm,
                                                   const HeightField *ground, double fallback_mm,
                                                   double x) {
    // The inner max keeps the clamp's bounds in order when the segment is shorter than 1 mm.
    const double t = std::clamp(x, 0.5, std::max(length_mm - 0.5, 0.5));
    double h = fallback_mm;
    if (ground)
        if (const std::optional<double> z = ground->height_at(start + direction * t))
            h = *z;
    return {x, half_mm(h)};
}

std::optional<std::pair<double, double>>
profile_sample_at_step(std::span<const std::pair<double, std::optional<double>>> samples,
                       double length_mm, std::size_t n, std::size_t i) {
    if (samples.size() < 2 || n == 0)
        return std::nullopt;
    const double d = static_cast<double>(i) * length_mm / static_cast<double>(n);
    const auto below = std::lower_bound(samples.begin(), samples.end(), d,
                                        [](const auto &s, double v) { return s.first < v; });
    // Keeps both k - 1 and k valid: a d at the first sample finds index 0, raised to 1; one past
    // the last finds size(), lowered to size() - 1.
    const std::size_t k =
        std::clamp<std::size_t>(static_cast<std::size_t>(below - samples.begin()), 1, samples.size() - 1);
    const auto &[a, ha] = samples[k - 1];
    const auto &[b, hb] = samples[k];
    if (!ha || !hb)
        return std::nullopt;
    // Two samples at the same distance would divide by zero; the earlier one's height is taken.
    const double f = b > a ? std::clamp((d - a) / (b - a), 0.0, 1.0) : 0.0;
    return std::pair{d, half_mm(*ha + (*hb - *ha) * f)};
}

} // namespace cv::gui
