#pragma once

#include <string_view>

namespace cv::protocol {

// Whether `tag` names one of the control messages.
bool is_control_tag(std::string_view tag);

} // namespace cv::protocol
