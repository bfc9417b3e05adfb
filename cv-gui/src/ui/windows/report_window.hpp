#pragma once
// The import report window.

#include <functional>

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {

// The window while there is an import summary; closing it drops the
// summary. Its "join all" button runs `join_all`.
void report_window(Editor &ed, const std::function<void()> &join_all);

} // namespace cv::gui::ui
