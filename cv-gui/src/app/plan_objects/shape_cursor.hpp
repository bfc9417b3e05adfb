#pragma once
// The pointer's look over the selected shape: a crosshair on a corner, a
// resize arrow across a side. The host shows it; GLFW 3.3 has no diagonal
// arrows, so the host draws those itself.

#include <cstdint>

#include "app/canvas/tools/canvas_input.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::shapes {

enum class PlanCursor : std::uint8_t { Default, Crosshair, ResizeEW, ResizeNS, ResizeNWSE, ResizeNESW };

// The resize arrow across a side running from `a` to `b` (plan y down):
// the angle atan2(dx, -dy) folded into [0°, 180°) in 45° sectors.
PlanCursor side_cursor(Vec2 a, Vec2 b);

// The Select tool's cursor this frame: over the canvas with a shape
// selected and none dragged, a corner within the snap distance gives the
// crosshair, else a side its resize arrow; Default otherwise.
PlanCursor hover_cursor(const Editor &ed, const CanvasInput &in);

} // namespace cv::gui::shapes
