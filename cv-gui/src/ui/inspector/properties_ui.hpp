#pragma once
// The plan settings window.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// Shown while `App::props_open`; its close button clears the flag.
void properties_window(App &app);

} // namespace cv::gui::ui
