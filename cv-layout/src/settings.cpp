/*
 * Turns optional layout settings into values ready for use. A setting that is present wins,
 * otherwise a default applies, and default lengths follow the scale, which is itself 87 unless a
 * positive finite one is set.
 */
#include "cv/layout/settings.hpp"

#include <algorithm>
#include <cmath>

namespace cv {

namespace {

bool positive_finite(double v) {
    return v > 0 && std::isfinite(v);
}

} // namespace

LayoutSettings::LayoutSettings(const LayoutSettings &) = default;
LayoutSettings::LayoutSettings(LayoutSettings &&) noexcept = default;
LayoutSettings &LayoutSettings::operator=(const LayoutSettings &) = default;
LayoutSettings &LayoutSettings::operator=(LayoutSettings &&) noexcept = default;
LayoutSettings::~LayoutSettings() = default;
bool LayoutSettings::operator==(const LayoutSettings &) const = default;

double LayoutSettings::effective_scale() const {
    return scale && positive_finite(*scale) ? *scale : 87.0;
}

double LayoutSettings::scale_factor() const {
    // Scales below 1 count as 1, so the factor is at most 87; scale 160 gives about 0.54.
    return 87.0 / std::max(effective_scale(), 1.0);
}

// Scale 160 gives about 8.97 mm. The fixed 16.5 agrees with the default scale, as 1435.5 / 87 =
// 16.5.
double LayoutSettings::gauge_mm() const {
    if (scale && positive_finite(*scale))
        return 1435.5 / std::max(*scale, 1.0);
    return 16.5;
}

Limits LayoutSettings::limits() const {
    Limits l;
    l.scale = effective_scale();
    // Unlike `scale_factor`, the limits' defaults scale without a lower
    // bound on the scale: 0.5 gives f = 174.
    double f = 87.0 / l.scale;
    // At scale 87 the defaults are the numbers as written; at 160 the clearance is 43.5 mm.
    // Degrees and percentages are not scaled.
    l.tolerance_mm = tolerance_mm.value_or(5 * f);
    l.tolerance_deg = tolerance_deg.value_or(2);
    l.warn_grade_pct = warn_grade_pct.value_or(2.5);
    l.max_grade_pct = max_grade_pct.value_or(4);
    l.clearance_mm = clearance_mm.value_or(80 * f);
    l.min_vertical_radius_mm = min_vertical_radius_mm.value_or(2500 * f);
    l.height_step_mm = height_step_mm.value_or(5 * f);
    l.min_radius_mm = min_radius_mm.value_or(360 * f);
    l.turnout_level_margin_mm = turnout_level_margin_mm.value_or(50 * f);
    l.plan_lengths_follow_grade = plan_lengths_follow_grade.value_or(true);
    return l;
}

Construction LayoutSettings::effective_construction() const {
    return construction ? *construction : Construction::standard();
}

} // namespace cv
