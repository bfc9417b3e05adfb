#pragma once
// The layers panel: the rows of the layer list, their menu, the button row,
// the delete question, the merged levels and the height window.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "cv/layout/levels.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::ui {

// An icon glyph at `size` points as a button, in `colour` when given,
// greyed and without clicks when not `enabled`; `tip` shows on hover also
// while disabled. True when clicked this frame.
bool icon_button(std::string_view key, std::string_view glyph, float size,
                 std::optional<ImVec4> colour, bool enabled, std::string_view tip);

void layers_panel(Editor &ed);
// The right-click menu's content of `layer`'s row; its editing entries
// only when `editable`.
void layer_menu(Editor &ed, const Layer &layer, bool editable);
// The delete request of this frame: a question when something is on the
// level, else the deletion at once.
void process_delete_request(Editor &ed);
// The open delete question as a modal; Escape cancels.
void delete_question(Editor &ed);
// One merged level with its Split button.
void merge_row(Editor &ed, const LevelMerge &merge);
// The inspector's Layer row for the selected `edges` (or the selected
// board or drawing when there are none).
void inspector_layer_row(Editor &ed, std::span<const std::string> edges);
// The same row over the levels already found, distinct, in order.
void inspector_level_row(Editor &ed, const std::vector<LevelKey> &levels);
// The height window's controls; the span is the lowest and highest track.
void height_window_section(Editor &ed, std::optional<std::pair<double, double>> span);

} // namespace cv::gui::ui
