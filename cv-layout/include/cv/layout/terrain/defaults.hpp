#pragma once
// The terrain's lengths that the user may leave unset, as every consumer
// reads them: given for 1:87 and scaled by 87 / scale (the scale taken as
// at least 1), or used as they stand without a valid scale. mm.

#include <utility>

namespace cv {

struct Layout;
struct Wall;

// Half the roadbed's width from the track's centre: 25 mm at 1:87.
double roadbed_half_mm(const Layout &l);
// (the terrain's cell when set and positive finite, else the default;
// the default, 20 mm at 1:87).
std::pair<double, double> ground_cell_mm(const Layout &l);
// (width 70 mm at 1:87; height: the track's height, 11 mm unscaled, plus
// the clearance, 80 mm at 1:87 divided by the scale itself).
std::pair<double, double> default_portal_size(const Layout &l);
// The wall's own thickness, else 15 mm at 1:87.
double wall_thickness_mm(const Layout &l, const Wall &w);
// k = 87 / max(scale, 1) for a valid scale, else 1.
double terrain_scale_factor(const Layout &l);

} // namespace cv
