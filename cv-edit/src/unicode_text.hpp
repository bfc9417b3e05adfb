#pragma once
// Letters, digits and counts in names and lists typed by users (ICU). Case,
// white space and trimming are cv-base's (text.hpp, unicode_case.hpp).

#include <cstdint>
#include <optional>
#include <string_view>

namespace cv::edit::uni {

bool is_alnum(char32_t c);
// A count as users type it in lists and tables: an optional "+", then
// decimal digits only, at most 4294967295.
std::optional<std::uint32_t> parse_count(std::string_view s);

} // namespace cv::edit::uni
