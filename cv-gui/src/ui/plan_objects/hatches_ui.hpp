#pragma once
// Access hatches: drawn on the plan, and the view of the selected one.

#include <string_view>

namespace cv::gui {
class Editor;
namespace ui {
class Painter;
}
} // namespace cv::gui

namespace cv::gui::hatches_ui {

// Every hatch of three points or more, dashed and faintly filled, with its
// name; the one being dragged where the drag has it.
void draw_hatches(const Editor &ed, ui::Painter &painter);

} // namespace cv::gui::hatches_ui

namespace cv::gui::panels {

// Name and size of the selected hatch (edits of one hatch within a second
// are one step) and "Remove access hatch"; clears the selection when the
// hatch is gone.
void hatch_inspector(Editor &ed, std::string_view id);

} // namespace cv::gui::panels
