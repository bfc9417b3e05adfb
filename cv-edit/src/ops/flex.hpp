#pragma once
// Laying flexible track with its fixed radius checked, and turning a piece
// of imported flex (or a drawn curve) into flexible track whose shape can be
// edited with handles and pins. Millimetres and degrees.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/routines.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "ops/edit_routines.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::flex {

// Adopting tries this many pin counts before giving up, and accepts a
// shape that stays this close to every sample of the old centre line.
inline constexpr std::size_t kMaxAdoptPins = 32;
inline constexpr double kAdoptFitMm = 0.5;

// A fixed radius needs an end to go to ("a radius needs an end to go to")
// and must be a finite number above 0 ("radius {} mm: it must be more than
// 0").
[[nodiscard]] Status check_radius(const FlexEdit &edit);

// Adds the flex track. A fixed radius needs an end to go to ("a radius
// needs an end to go to") and must be a finite number above 0 ("radius {}
// mm: it must be more than 0").
[[nodiscard]] Status checked_shape(Layout &l, const FlexEdit &edit);

// Replaces the piece of the edge by a new flexible track that follows its
// centre line within 0.5 mm, attached where the old piece was, with its
// attributes, sections, gaps, sensors and track ends. The new flex id.
[[nodiscard]] Result<std::string> adopt_flex(Layout &l, const tracklib::Library &lib,
                                             std::string_view edge_id);

// Point i of n equal steps along a polyline with running lengths `cum`
// (first 0, ascending) over `total`; the heading is the direction of the
// segment that holds it. At least two points.
PinPose resample_point(const std::vector<Vec2> &points, const std::vector<double> &cum, double total,
                       std::size_t n, std::size_t i);

// The command: "Make flex shapeable" with the new flex track's edges.
[[nodiscard]] Result<EditOutcome> adopt_flex_op(Layout &l, const tracklib::Library &lib,
                                                const Extensions &ext, const AdoptFlex &c);

} // namespace cv::edit::flex
