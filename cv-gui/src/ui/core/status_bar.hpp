#pragma once
// The status bar under the plan.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// The whole row: the notices at the left, then the counts, the share, the
// message and the hint.
void status_bar(App &ed);

} // namespace cv::gui::ui
