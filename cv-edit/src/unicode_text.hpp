#pragma once
// Unicode case and white space for names typed by users (ICU).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv::uni {

// Full lower-casing.
std::string lower(std::string_view s);
// Without leading and trailing Unicode white space.
std::string_view trim(std::string_view s);
bool is_space(char32_t c);
bool is_alnum(char32_t c);
// A count as users type it in lists and tables: an optional "+", then
// decimal digits only, at most 4294967295.
std::optional<std::uint32_t> parse_count(std::string_view s);

} // namespace cv::uni
