#pragma once
// A message the editor shows once in a window of its own until dismissed.

#include <string>

namespace cv::gui {

struct Notice {
    std::string title;
    std::string text;
    bool operator==(const Notice &) const = default;
};

} // namespace cv::gui
