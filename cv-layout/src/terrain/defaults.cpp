/*
 * Supplies terrain sizes where the layout sets none, mostly by scaling a base size with
 * terrain_scale_factor.
 */
#include "cv/layout/terrain/defaults.hpp"

#include <cmath>

#include "cv/layout/layout.hpp"

namespace cv {

namespace {

bool positive_finite(double v) {
    return std::isfinite(v) && v > 0;
}

} // namespace

double terrain_scale_factor(const Layout &l) {
    const auto &s = l.settings.scale;
    // Scale 87 gives 1 and scale 160 gives about 0.54. A scale below 1 counts as 1, which caps the
    // factor at 87.
    return s && positive_finite(*s) ? 87.0 / std::max(*s, 1.0) : 1.0;
}

double roadbed_half_mm(const Layout &l) {
    if (l.terrain && l.terrain->roadbed_half_mm)
        return *l.terrain->roadbed_half_mm;
    return 25.0 * terrain_scale_factor(l);
}

// The first value is the cell to use, the second the default for the scale, so both are equal when
// no usable cell is set.
std::pair<double, double> ground_cell_mm(const Layout &l) {
    double d = 20.0 * terrain_scale_factor(l);
    if (l.terrain && l.terrain->cell_mm && positive_finite(*l.terrain->cell_mm))
        return {*l.terrain->cell_mm, d};
    return {d, d};
}

std::pair<double, double> default_portal_size(const Layout &l) {
    double width = 70.0 * terrain_scale_factor(l);
    double track = l.terrain && l.terrain->track_height_mm ? *l.terrain->track_height_mm : 11.0;
    const auto &s = l.settings.scale;
    // Without a set clearance, scale 87 gives 80 and scale 160 gives 43.5.
    double clearance = l.settings.clearance_mm
                           ? *l.settings.clearance_mm
                           : 80.0 * 87.0 / (s && positive_finite(*s) ? *s : 87.0);
    return {width, track + clearance};
}

double wall_thickness_mm(const Layout &l, const Wall &w) {
    return w.thickness_mm ? *w.thickness_mm : 15.0 * terrain_scale_factor(l);
}

} // namespace cv
