#pragma once
// The import report window.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// The window while there is an import summary; closing it drops the
// summary.
void report_window(App &app);

} // namespace cv::gui::ui
