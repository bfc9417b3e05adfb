#pragma once
// The palette's combinations section: cards that place a combination in
// one step, the delete question of a saved one, and the "Save as
// combination" window. What is listed and done is app/palette/combos_panel's.

#include <cstddef>

#include "app/palette/combos_panel.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {

struct ComboCardAction {
    bool clicked = false;
    bool delete_chosen = false; // saved combinations only
};

// One card: the combination's track (click area, tooltip, for a saved one
// the context menu with Delete), title and number of pieces.
ComboCardAction combo_card(Editor &ed, const ComboEntry &entry, std::size_t index);

// The section below the flex cards, with the pending delete question.
void combo_section(Editor &ed);

// Every frame; shows the window while `PaletteState::combo_save_name` is set.
void combo_save_window(Editor &ed);

} // namespace cv::gui::ui
