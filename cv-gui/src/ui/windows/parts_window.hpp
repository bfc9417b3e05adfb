#pragma once
// The parts list window.

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {

// The window, drawn while `parts_open`: the plan's parts, owned and to buy.
void parts_window(Editor &ed);

} // namespace cv::gui::ui
