#pragma once
// The print window and its page grid over the plan.

#include <optional>

#include "app/canvas/view/view.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {
class Painter;
}

namespace cv::gui::print_ui {

// While the application holds print options: the window titled
// "print-title"; its close button drops the options.
void window(Editor &ed);
// The window's rows, on the open options.
void body(Editor &ed);

} // namespace cv::gui::print_ui

namespace cv::gui::canvas {

// While the print window is open: every page's frame and label, the pages
// that will not print greyed. `click` is this frame's primary click on the
// plan (mm); true when it left a page out or took one back, and the click
// then goes to nobody else.
bool draw_print_pages(Editor &ed, ui::Painter &painter, const ScreenRect &rect,
                      const std::optional<Vec2> &click);

} // namespace cv::gui::canvas
