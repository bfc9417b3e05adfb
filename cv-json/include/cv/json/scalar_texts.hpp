#pragma once
// A document rewritten from a user's file, with the user's own spelling of
// the values it did not change: a 30-digit integer that the tree holds as
// the nearest double stays "123456789012345678901234567890" instead of
// "1.2345678901234568e+29", and "1e2" or "\u00e9" stay as written.

#include <string>
#include <string_view>

namespace cv::json {

// `written` with each number and string value that stands at the same place
// (the same keys and array positions from the root) in `original` and parses
// to the same value there replaced by the original's text. Keys, white space
// and every other value stay as `written` has them; when either text is not
// JSON, `written` unchanged.
std::string keep_scalar_texts(std::string_view original, std::string_view written);

} // namespace cv::json
