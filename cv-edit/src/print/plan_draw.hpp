#pragma once
// What the sheets and pictures need of the plan drawing beyond its public
// form.

#include <cstddef>
#include <optional>
#include <string>

#include "cv/edit/plan_svg.hpp"

namespace cv::edit::print {

// `plan_svg`, leaving out what lies well outside `cull`: a sheet of a
// large plan at 1:1 then holds only its own part of the plan.
std::string plan_svg_culled(const Layout &l, const PlanSvgOptions &o, const std::optional<PlanRect> &cull);

// How many track points the drawing holds (its 3 mm samples), counted
// without sampling.
std::size_t drawn_points(const Layout &l);

// Drawings beyond this many points are refused by the producers that can
// fail: their text alone would run into gigabytes.
inline constexpr std::size_t kMaxDrawnPoints = 20'000'000;

} // namespace cv::edit::print
