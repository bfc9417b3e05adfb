#pragma once
// The board inspector's panel for modules selected together.

#include <string>
#include <vector>

namespace cv::gui {

class Editor;

// For a group of two or more: its heading with the group's turn, the
// hint, and one row per module whose button takes it out of the group.
// Changes only the selection, never the plan (the turn aside).
void module_group_panel(Editor &ed, const std::vector<std::string> &group);

} // namespace cv::gui
