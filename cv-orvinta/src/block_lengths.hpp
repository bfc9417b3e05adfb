#pragma once
// Block lengths from a block proposal the caller has already made.

#include <map>
#include <string>

#include "cv/edit/blocks.hpp"
#include "cv/layout/layout.hpp"

namespace cv::ov::detail {

std::map<std::string, double>
block_lengths(const Layout &l, const std::map<std::string, edit::blocks::BlockMeasure> &proposal);

} // namespace cv::ov::detail
