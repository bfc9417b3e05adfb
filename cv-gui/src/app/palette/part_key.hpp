#pragma once
// A library part: its track system and part number.

#include <string>
#include <utility>

namespace cv::gui {

using PartKey = std::pair<std::string, std::string>;

} // namespace cv::gui
