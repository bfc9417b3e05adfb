/*
 * Leaves every slot of the given table alone.
 */
#include "arms.hpp"

namespace cv::edit::arms {

void bind_template_arms(ArmTable &) {}

} // namespace cv::edit::arms
