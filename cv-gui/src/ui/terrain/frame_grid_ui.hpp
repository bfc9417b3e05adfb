#pragma once
// The frame grid window: which boards, the spacings, whether to replace
// the frames already there, and the button that makes the grid.

#include "app/terrain/frame_grid.hpp"

namespace cv {
struct Layout;
}

namespace cv::gui {

class Editor;
struct ScreenRect;
namespace ui {
class Painter;
}

// The window while `frame_grid` holds its values, and the grid's lines
// dashed on the plan meanwhile.
void frame_grid_window(Editor &ed);
void paint_frame_grid(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);

namespace frame_grid_ui {
// The rows of the settings grid: board, rib spacing (50 to 5000 mm) and
// stringer spacing (0 to 5000 mm), each ending its row.
void options(const Layout &l, FrameGridSettings &s);
} // namespace frame_grid_ui

namespace frame_grid {
// The window's content; sets `make` when the grid is asked for and clears
// `open` on Cancel.
void dialog_body(const Layout &l, FrameGridSettings &s, bool &make, bool &open);
// "Make the grid" (only when it would make lines) and "Cancel".
void buttons(const Layout &l, const FrameGridSettings &s, bool &make, bool &open);
} // namespace frame_grid

} // namespace cv::gui
