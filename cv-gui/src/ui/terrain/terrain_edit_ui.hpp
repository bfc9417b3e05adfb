#pragma once
// The pieces the Edit shapes overlay and the terrain bar's value row draw
// with.

#include <string_view>

#include "app/terrain/terrain_edit.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui {

class Editor;
struct ScreenRect;

// The selected shape's outline, points and handles, and the shape under
// the pointer.
void paint_terrain_edit(Editor &ed, ui::Painter &painter, const ScreenRect &canvas);
// The selected shape's values in the terrain bar's second row.
void terrain_object_editor(Editor &ed);

// The outline's drawn line on the plan, closed when the outline is and has
// three points or more; one point as a ring of 6 points. A stroke of no
// width draws nothing.
void paint_outline(ui::Painter &painter, const ShapeOutline &o, ui::Stroke stroke);

namespace ui {
// The label's text, then a drag field in mm on `value` within [lo, hi]
// (speed 1); the caller compares the value before and after.
void labelled_mm(std::string_view label_key, std::string_view key, double &value, double lo, double hi);
} // namespace ui

} // namespace cv::gui
