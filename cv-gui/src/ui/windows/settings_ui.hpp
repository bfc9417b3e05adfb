#pragma once
// The settings window's content.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// Language, appearance, the update switch and the AI assistants' rows.
void settings_body(App &ed);

// The settings window while `settings_open`, over the plan or the start
// page; its close button clears the flag.
void settings_window(App &ed);

} // namespace cv::gui::ui
