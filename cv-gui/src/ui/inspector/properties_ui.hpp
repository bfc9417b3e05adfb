#pragma once
// The plan settings window.

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// Shown while `InspectorState::props_open`; its close button clears the flag.
void properties_window(App &ed);
// The window's body; `now` (s, the input clock) for the merged steps.
void props_body(App &ed, double now);

} // namespace cv::gui::ui
