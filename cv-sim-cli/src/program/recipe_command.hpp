#pragma once
// `cv-sim recipe`: a plan built from a recipe, with its report, the layout
// file and, on request, a PNG and the sampled centre lines.

#include <string>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "program/cli.hpp"

namespace cv::program {

// One compact JSON array, an object per edge in layout order with the keys
// "closure", "edge", "part", "pts" (points at most 10 mm apart, both ends
// included) and "tunnel"; no final line feed.
std::string samples_json(const Layout &layout);

[[nodiscard]] Status run_recipe(const cmd::Recipe &args);

} // namespace cv::program
