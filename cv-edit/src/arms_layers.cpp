#include "arms.hpp"

namespace cv::edit::arms {

void bind_layer_arms(ArmTable &) {}

} // namespace cv::edit::arms
