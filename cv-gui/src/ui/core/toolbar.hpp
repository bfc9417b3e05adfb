#pragma once

namespace cv::gui {
class App;
}

namespace cv::gui::toolbar {

// The tool bar's content for one frame, left to right: the mode switch,
// the tools (track mode), the not-listening notice (developer view) and the
// history buttons at the right end (track mode).
void show(App &ed);

} // namespace cv::gui::toolbar
