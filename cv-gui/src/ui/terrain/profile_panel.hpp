#pragma once
// The grade profile panel under the plan: the control row, then the plot
// of the chosen run's heights, whose points are dragged to new heights.

#include "app/terrain/profile.hpp"

namespace cv::gui {

class Editor;
namespace ui {
class Painter;
}

// One frame of the panel in the current window's remaining room; nothing
// while no run is chosen.
void profile_panel(Editor &ed);
// The row above the plot, laid out left to right on one line.
void profile_controls(Editor &ed, const ProfileContext &ctx);
// On the plan, while the Grade tool shows a run in track mode: a ring at
// the first place clicked and, for a stretch, a second at the place the
// Shift-click chose.
void profile_canvas_marks(const Editor &ed, ui::Painter &painter);

} // namespace cv::gui
