#pragma once
// The rotate handle on the plan: a round knob above the edit target while
// no turn is under way; during a drag the pivot, a line to the pointer and
// the angle turned so far.

#include <imgui.h>

namespace cv::gui {
class Editor;
}
namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::rotate {

// Paints nothing outside the Select tool, in run mode or without an edit
// target. `corner` is the canvas's top-left corner on the screen.
void draw_handle(Editor &ed, ui::Painter &painter, ImVec2 corner);

} // namespace cv::gui::rotate
