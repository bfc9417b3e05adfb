/*
 * Binds nothing and leaves the table as it was passed in.
 */
#include "arms.hpp"

namespace cv::edit::arms {

void bind_batch_arm(ArmTable &) {}

} // namespace cv::edit::arms
