#pragma once
// Library parts placed one at a time from the palette, the menu and the
// canvas, the placed piece turned to its next port, and the flex tool's
// laying. Each change is one undo step through the editor's edit path.

#include <cstddef>
#include <optional>
#include <string_view>

#include "cv/layout/plan_edit.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;
struct CanvasState;

namespace tools {

// The port a part is attached by: the one last chosen for it, else 0.
std::size_t part_port(const CanvasState &canvas, std::string_view system, std::string_view part_no);
// One library part: at `end` (else, without a drop point, at the marked
// end), or free at `drop` (mm) or the middle of the first board or the
// view. A turntable part goes to `add_turntable`. It heads the palette's
// recent list and its tile is drawn selected.
void add_part(Editor &ed, std::string_view system, std::string_view part_no,
              std::optional<EdgeEnd> end, std::optional<Vec2> drop);
// Turns the one selected piece (or the one at the marked end) to its
// next port and remembers the port for the part.
void turn_piece(Editor &ed);
// The helix dialog on the values the helix takes on this plan when none
// are given, in the palette's system (else the plan's first).
void open_helix(Editor &ed);
// The helix of the dialog's values (the defaults when it is closed) at the
// marked end; laid, it is selected and the dialog closes.
void add_helix(Editor &ed);
// A new flex record from `from` (an empty edge: a free start the caller
// sets) to `to` or `free_end`, with the palette's flex type.
FlexEdit new_flex(const Editor &ed, EdgeEnd from, std::optional<EdgeEnd> to,
                  std::optional<FreeEnd> free_end);
// A turntable lined up with and joined to the open end nearest `at`
// (or the marked end), else placed free.
void add_turntable(Editor &ed, std::string_view system, std::string_view part_no,
                   std::optional<Vec2> at);
// The palette's chosen part at a clicked end.
void add_chosen_part(Editor &ed, std::optional<EdgeEnd> end);
// The flex tool's second click: from the pending start to `clicked` or
// freely to `point` (mm), as one step only when it could be laid.
void lay_flex(Editor &ed, std::optional<EdgeEnd> clicked, Vec2 point);
// The middle of the plan's visible part, mm.
Vec2 view_middle(const CanvasState &canvas);

} // namespace tools
} // namespace cv::gui
