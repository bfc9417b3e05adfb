#pragma once
// The notice: a file that failed to open, a finished export, and the like.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// The modal while there is a notice; its button drops the notice.
void notice_window(App &ed);

} // namespace cv::gui::ui
