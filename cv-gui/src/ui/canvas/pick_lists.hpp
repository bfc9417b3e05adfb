#pragma once
// The plan context menu's "Add bridge or ramp piece here" and "Add signal"
// submenus and the pick lists they open, for the track edge `edge` at `at`
// mm along it. A click places, selects and closes the menu.

#include <string_view>

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {

void bridge_kit_list(Editor &ed, std::string_view edge, double at);
void signal_kind_list(Editor &ed, std::string_view edge, double at);

// The entry and its submenu.
void bridge_add_menu(Editor &ed, std::string_view edge, double at);
void signal_add_menu(Editor &ed, std::string_view edge, double at);

} // namespace cv::gui::ui
