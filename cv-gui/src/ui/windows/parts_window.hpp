#pragma once
// The parts list window.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// The window, drawn while `parts_open`: the plan's parts, owned and to buy.
void parts_window(App &app);

} // namespace cv::gui::ui
