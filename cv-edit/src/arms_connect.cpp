#include "arms.hpp"

namespace cv::edit::arms {

void bind_connect_arms(ArmTable &) {}

} // namespace cv::edit::arms
