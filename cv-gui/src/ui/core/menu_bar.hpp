#pragma once
// The main menu bar, the toolbar's mode switch and undo/redo buttons, and
// the selection toolbar's parallel-track button.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/menus.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// Draws the entries of one open menu; a click on an enabled item puts its
// command into `chosen` (replacing what was there) and closes the menus.
void draw_menu_entries(std::span<const MenuEntry> entries, std::optional<MenuCommand> &chosen);

// The five menus from `main_menu`, inside an open menu bar; the command
// chosen runs after the bar has been drawn.
void menu_bar(App &ed);

// One entry of the mode switch: an icon, the mode it stands for (run mode
// on or off) and its label.
struct ModeEntry {
    std::string_view key;
    char32_t icon = 0;
    bool value = false;
    std::string label;
};
// The entries side by side; a click sets `mode` to the entry's value.
void mode_switch(std::span<const ModeEntry> entries, bool &mode, bool dark);

// Redo, then undo to its left, in a right-to-left layout at the toolbar's
// end; a click undoes or redoes at once.
void history_buttons(App &ed);

// The selection toolbar's "Parallel track" menu button; `track` is the
// edges the parallel is laid beside (none: the menu closes), the first
// one's run naming left and right.
void parallel_track_button(bool enabled, std::string_view tip, App &ed,
                           const std::vector<std::string> &track);
void parallel_track_menu(const std::vector<std::string> &track, App &ed);

} // namespace cv::gui::ui
