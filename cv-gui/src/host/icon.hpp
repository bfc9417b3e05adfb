#pragma once
// The window's icon, compiled into the program as PNG bytes.

#include <span>
#include <string_view>

namespace cv::gui {

struct EmbeddedImage {
    std::string_view name;
    std::string_view bytes;
};

// One entry, "icon".
std::span<const EmbeddedImage> embedded_icon();

} // namespace cv::gui
