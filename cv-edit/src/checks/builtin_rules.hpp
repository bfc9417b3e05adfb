#pragma once
// The shipped rule sets as rule-set texts, parsed once on first use.

#include <string_view>

namespace cv::edit::drc::builtin {

extern const std::string_view kNem;
extern const std::string_view kFremoH0;
extern const std::string_view kMaerklin3Rail;
extern const std::string_view kCarSystem;

} // namespace cv::edit::drc::builtin
