#pragma once
// The corner label naming the piece under the pointer.

namespace cv::gui::canvas {
struct Frame;

// Every frame while the pointer is over the plan: 12-point grey text, its
// bottom-left corner 8 points in from the canvas's bottom-left corner.
void hover_label(Frame &f);
} // namespace cv::gui::canvas
