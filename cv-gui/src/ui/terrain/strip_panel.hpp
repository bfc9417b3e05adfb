#pragma once
// The section strip under the plan: the header row, then the cut along the
// target's line with its held points, which are selected, dragged, added
// (double click) and removed (Alt-click). Every change is one undo step.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/terrain/section_ui.hpp"

namespace cv::gui {

class App;

// One frame of the panel in the current window's remaining room; the
// target is dropped when its cut cannot be made.
void strip_panel(App &app);

// What the header row hands back: the new held points and the undo label.
using StripEdit = std::optional<std::pair<std::vector<ProfilePoint>, std::string>>;
// The row above the plot: the target's name, hold and release, wall top or
// foot, the board side before and after, the picked point's fields, the hint.
void strip_controls(App &app, const StripTarget &target, const SectionView &view, StripEdit &edit,
                    const std::vector<ProfilePoint> &points, bool from_corners);

} // namespace cv::gui
