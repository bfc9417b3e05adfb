#pragma once
// The typed value's prompt beside the pointer, painted by the canvas every
// frame.

#include "ui/canvas/painter.hpp"

namespace cv::gui {
class App;
struct ScreenRect;
}

namespace cv::gui::ui {

// The prompt box with the value typed so far, beside the pointer; nothing
// while no kind of value applies or nothing is typed.
void draw_typed_prompt(App &ed, Painter &painter, const ScreenRect &canvas);

// The prompt box's fill: (96, 150, 250) dark, (37, 99, 235) light.
ImU32 typed_prompt_fill(bool dark);

} // namespace cv::gui::ui
