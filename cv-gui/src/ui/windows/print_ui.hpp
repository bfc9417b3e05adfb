#pragma once
// The print window and its page grid over the plan.

#include <cstdint>
#include <optional>
#include <utility>

#include "app/canvas/view/view.hpp"
#include "cv/edit/print.hpp"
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

// Whether the print window's page grid is on the plan: while the window
// is open.
bool print_pages_shown(const Editor &ed);
// What the grid on the plan shows besides the plan: the grid's plan
// revision and options, for the kept layer that holds its picture.
std::pair<std::uint64_t, edit::PrintOptions> print_pages_inputs(Editor &ed);
// Every page's frame and label, the pages that will not print greyed.
void paint_print_pages(Editor &ed, ui::Painter &painter);
// `click`, this frame's primary click on the plan (mm), on the grid: true
// when it left a page out or took one back, and the click then goes to
// nobody else.
bool print_page_click(Editor &ed, const std::optional<Vec2> &click);

} // namespace cv::gui::canvas
