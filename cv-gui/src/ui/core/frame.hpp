#pragma once
// The UI half of every frame.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// What the user did outside the panels (dropped files, a close request,
// Enter on a typed value, the shortcuts), then the panels in their fixed
// order, the plan in the middle and the windows that are open.
void frame(App &ed);

// The shortcut list while `shortcuts_open`.
void shortcuts_window(App &ed);

} // namespace cv::gui::ui
