#pragma once
// The settings window's content.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// Language, appearance, the update switch and the AI assistants' rows.
void settings_body(App &app);

} // namespace cv::gui::ui
