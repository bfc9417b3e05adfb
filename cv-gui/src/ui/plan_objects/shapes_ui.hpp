#pragma once
// The shapes' outline and size label as painted on the plan.

#include <span>

#include "app/canvas/view/mapping.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::canvas {
struct ToolView;
}

namespace cv::gui::shapes {

// The corners on the screen as one path without fill; closed only when
// asked and with more than two corners; nothing for fewer than two. A
// stroke of no width or a fully zero colour paints nothing.
void outline_path(ui::Painter &painter, const view::Mapping &m, ui::Stroke stroke,
                  std::span<const Vec2> corners, bool closed);

// The size text centred on `at` (screen) on a light rounded box.
void size_label(ui::Painter &painter, ImVec2 at, std::span<const Vec2> corners, ImU32 colour);

// Backdrops (blue, 5 px out) and walls (grey, hatched, 3 px out or 10 px
// beside a backdrop) along the boards' listed sides, outside the board.
void board_sides(const Layout &l, ui::Painter &painter, const view::Mapping &m);

// The selected shape with its corner handles and size, the outline being
// dragged and the Draw tool's previews; changes nothing.
void paint(Editor &ed, ui::Painter &painter, ImVec2 origin);

// The Draw tool's view: its box of shapes to draw.
canvas::ToolView draw_tool_view();

} // namespace cv::gui::shapes
