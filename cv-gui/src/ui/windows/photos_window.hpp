#pragma once
// The reference photos window.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// The window while `photos_open`; closing it withdraws the photo shown.
void photos_window(App &app);

} // namespace cv::gui::ui
