#pragma once
// Unicode case and white space for names typed by users (ICU).

#include <string>
#include <string_view>

namespace cv::uni {

// Full lower-casing.
std::string lower(std::string_view s);
// Without leading and trailing Unicode white space.
std::string_view trim(std::string_view s);
bool is_space(char32_t c);
bool is_alnum(char32_t c);

} // namespace cv::uni
