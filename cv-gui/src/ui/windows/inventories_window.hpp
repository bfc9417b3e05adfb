#pragma once
// The inventories window: the list of inventories with New, Duplicate,
// Delete, Import and Export on the left, the chosen inventory's name,
// currency and items with the add row on the right.

#include <string>

namespace cv::gui {
class Editor;
}

namespace cv::gui::inventories {

// The window "inv-title" while `app.inventories_window` holds its state,
// which is dropped when it closes (pending edits written first).
void window(Editor &ed);

// The track-system choice menu: the library's systems by group; choosing
// one sets `target` to its name. Drawn inside an open popup or menu.
void system_choice_menu(Editor &ed, std::string &target);

} // namespace cv::gui::inventories
