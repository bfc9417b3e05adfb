#pragma once
// `cv-sim recipe`: a plan built from a recipe, with its report, the layout
// file and, on request, a PNG and the sampled centre lines.

#include "cv/base/result.hpp"
#include "program/cli.hpp"

namespace cv::program {

[[nodiscard]] Status run_recipe(const cmd::Recipe &args);

} // namespace cv::program
