#pragma once
// Blocks in the editor: their marks on the plan, the view of one block in
// the selection panel and the developer panel's "Blocks" section.

#include <optional>
#include <string_view>
#include <utility>

#include "cv/layout/control.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {
class Editor;
namespace ui {
class Painter;
}
} // namespace cv::gui

namespace cv::gui::blocks_ui {

// A plan point (mm) in the middle of the section's longest interval (the
// last of equally long ones) and the unit direction of the track there;
// none for a missing section, one without intervals, or one whose edge is
// missing or hidden.
std::optional<std::pair<Vec2, Vec2>> section_anchor(const Editor &ed, std::string_view section);

// Every block's name and end letters, and the selected block's sections
// highlighted, on the painter's layer and view.
void draw_blocks(const Editor &ed, ui::Painter &painter);

// The selected block's view; clears the selection when the block is gone.
void block_panel(Editor &ed, std::string_view id);
// One end of a block, `side` "A" or "B".
void block_side(Editor &ed, std::string_view id, std::string_view side, const Approach &approach);
// "block: <id>", a link to the first block holding the section; without
// one "block: —" and "Make block".
void section_block_row(Editor &ed, std::string_view section);
// "Blocks (<n>)", closed at first: proposing blocks and picking one.
void blocks_header(Editor &ed);

} // namespace cv::gui::blocks_ui
