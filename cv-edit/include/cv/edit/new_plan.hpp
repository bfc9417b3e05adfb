#pragma once
// What a new plan on one track system starts with, as the editor's wizard
// and cv-mcp's new_layout make it.

#include <optional>
#include <string_view>

#include "cv/layout/settings.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::edit {

// The smallest radius (mm) of the plain curves of `system` and of the
// systems it is based on: track pieces of one road whose segments are arcs.
// None for a system without such curves, or one the library lacks.
std::optional<double> smallest_curve_mm(const tracklib::Library &lib, std::string_view system);

// The settings of a new plan on `system` at 1:`scale` (none: 1:87): that
// system and scale, and where the default smallest radius (360 mm at 1:87, scaled) is
// more than the system's smallest curve, that curve's radius as the plan's
// own limit, so that a new plan never condemns the curves its track is sold
// with (a garden railway's R1 of 600 mm, a narrow gauge's 140 mm).
LayoutSettings new_plan_settings(const tracklib::Library &lib, std::string_view system,
                                 std::optional<double> scale);

} // namespace cv::edit
