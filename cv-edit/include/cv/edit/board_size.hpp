#pragma once
// The size a board may have, checked wherever a board is made or changed.

#include <string_view>

#include "cv/base/result.hpp"

namespace cv {
struct Board;
}

namespace cv::edit {

// A board's width and depth are finite, above 0 mm and at most 10,000,000 mm,
// the bound of every coordinate an edit carries. The error names the board
// and both numbers: "board Board: 1e+308 × -5 mm: width and depth are each
// above 0 and at most 10000000 mm".
[[nodiscard]] Status check_board_size(std::string_view name, double width_mm, double depth_mm);
// The same for the extent of the board's outline; a board without corners
// has no size to check.
[[nodiscard]] Status check_board_size(const Board &b);

} // namespace cv::edit
