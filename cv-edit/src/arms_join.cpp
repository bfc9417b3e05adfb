/*
 * Adds no arm, so the table's slots keep what they held.
 */
#include "arms.hpp"

namespace cv::edit::arms {

void bind_join_arms(ArmTable &) {}

} // namespace cv::edit::arms
