#pragma once
// The section strip under the plan: the header row, then the cut along the
// target's line with its held points, which are selected, dragged, added
// (double click) and removed (Alt-click). Every change is one undo step.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/terrain/section_strip.hpp"

namespace cv::gui {

class Editor;
namespace ui {
class Painter;
}

// One frame of the panel in the current window's remaining room; the
// target is dropped when its cut cannot be made.
void strip_panel(Editor &ed);
// The strip's line on the plan while the terrain tool is on: its
// direction, its ends (a board's corner numbers), the held points and
// the pointer's place in the strip.
void draw_strip_line(Editor &ed, ui::Painter &painter);

// What the header row hands back: the new held points and the undo label.
using StripEdit = std::optional<std::pair<std::vector<ProfilePoint>, std::string>>;
// The row above the plot: the target's name; a profile's frame flag, hold
// or release and its warnings (in `warning_colour`, RGBA); a wall's top or
// foot, its heights from the track beside and release; a road's release;
// a board edge's side before and after, its picked stretch and back to
// the corners; then the picked point's fields and the hint. `points` are
// the target's held points now; `from_corners` that a board edge's come
// from its corners.
void strip_controls(Editor &ed, const StripTarget &target, const SectionView &view,
                    StripEdit &edit, std::uint32_t warning_colour,
                    const std::vector<ProfilePoint> &points, bool from_corners);

} // namespace cv::gui
