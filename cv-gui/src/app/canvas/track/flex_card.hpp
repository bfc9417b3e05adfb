#pragma once
// The flex track type in hand: its part and the length of one piece (mm).

#include <string>

namespace cv::gui {

struct FlexCard {
    std::string part;
    double length_mm = 0;
    bool operator==(const FlexCard &) const = default;
};

} // namespace cv::gui
