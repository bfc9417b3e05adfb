#pragma once
// `systems_used` (cv/edit/routines.hpp) for a caller that keeps what it reads
// of a layout across edits instead of reading every edge again.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cv::tracklib {
class Library;
}

namespace cv::edit {

// `systems_used` of a layout whose settings choose no systems, from the part
// numbers its edges and added pieces name, as written, each at least once
// and in any order, and the systems of its added pieces in the order of
// their first piece.
std::vector<std::string> systems_of_part_numbers(const tracklib::Library &lib,
                                                 std::span<const std::string_view> part_numbers,
                                                 const std::vector<std::string> &added_systems);

} // namespace cv::edit
