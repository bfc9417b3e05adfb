#include "arms.hpp"

namespace cv::edit::arms {

void bind_piece_arms(ArmTable &) {}

} // namespace cv::edit::arms
