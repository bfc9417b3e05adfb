#pragma once
// The selection toolbar's decisions: which buttons the strip above the plan
// shows, which of them can act on the current selection (and why not), and
// what a click on each does. The strip itself is ui/inspector/selection_toolbar.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/keys.hpp"

namespace cv::gui {

class App;
class Editor;

namespace inspect {

// What the strip's host gathered about the selection.
struct BarFacts {
    std::vector<std::string> edges; // the selected edge ids, in order
    bool any = false;               // any track is selected
    std::size_t pieces = 0;         // distinct pieces among the edges
    bool shape = false;             // the selected object is a board or a drawing
    std::optional<std::string> need_track; // the reason on buttons that need track
};

enum class BarCommand : std::uint8_t {
    Rotate15,
    Rotate90,
    Mirror,
    Turn,
    ShapeFlex,
    Join,
    Detach,
    Strand,
    Between,
    SelectNone,
    Raise,
    Lower,
    Parallel, // a menu button: its menu does the work
    SaveCombination,
    Delete,
    DeleteClose,
};

struct BarButton {
    BarCommand command = BarCommand::Join;
    std::string key;   // the label's message key, the probe's name for it
    char32_t icon = 0; // a glyph of the icon font; 0 for the menu button
    std::string label;
    std::string tip;
    std::optional<Action> action;      // whose shortcut the hover text names
    std::optional<std::string> reason; // set: disabled, and why
    bool separator_before = false;
};

// The title cell: "n pieces", "Board", "Drawing" or "Nothing selected".
std::string bar_title(const App &ed, const BarFacts &facts);
// The buttons left to right, in the current language.
std::vector<BarButton> bar_buttons(const App &ed, const BarFacts &facts);
// A click on an enabled button.
void press_bar_button(App &ed, const BarFacts &facts, BarCommand command);

// Whether the selection is something the rotate buttons can turn: track, a
// board, a drawing, a building or an IR LED.
bool has_edit_target(const App &ed);

// The part's next (or previous) ring stop for placing it; false for a part
// that is no ring.
bool step_ring_stop(Editor &ed, std::string_view system, std::string_view part_no, bool forward);

} // namespace inspect
} // namespace cv::gui
