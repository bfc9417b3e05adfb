#pragma once
// The typed value's prompt beside the pointer: `App::draw_typed_prompt`,
// painted by the canvas every frame; declared with the App.

#include "ui/canvas/painter.hpp"

namespace cv::gui::ui {

// The prompt box's fill: (96, 150, 250) dark, (37, 99, 235) light.
ImU32 typed_prompt_fill(bool dark);

} // namespace cv::gui::ui
