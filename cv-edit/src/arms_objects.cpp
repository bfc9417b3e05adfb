#include "arms.hpp"

namespace cv::edit::arms {

void bind_object_arms(ArmTable &) {}

} // namespace cv::edit::arms
