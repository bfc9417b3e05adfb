#pragma once
// One step of the profile views' height samples: the ground under a
// straight segment, and a sampled line read at equal steps. Heights come
// rounded to 0.5 mm; lengths mm.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

// (x, height) at x along the segment from `start` along the unit
// `direction`: the ground read half a millimetre inside both ends, the
// fallback where there is none. x comes back as given.
std::pair<double, double> ground_sample_on_segment(Vec2 start, Vec2 direction, double length_mm,
                                                   const HeightField *ground, double fallback_mm,
                                                   double x);

// The i-th of n equal steps along a line of `length_mm` whose samples
// (distance, height) are sorted by distance: between the pair that
// brackets it, clamped to the pair; none with fewer than two samples or
// where either of the pair has no height.
std::optional<std::pair<double, double>>
profile_sample_at_step(std::span<const std::pair<double, std::optional<double>>> samples,
                       double length_mm, std::size_t n, std::size_t i);

} // namespace cv::gui
