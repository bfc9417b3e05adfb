#pragma once
// The reference photos window.

namespace cv::server {
class SimServer;
}

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {

// The window while `photos_open`; closing it withdraws the photo shown in
// the viewers of `server`.
void photos_window(Editor &ed, server::SimServer *server);

} // namespace cv::gui::ui
