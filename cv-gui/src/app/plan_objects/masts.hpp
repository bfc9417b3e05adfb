#pragma once
// Catenary masts moved on the plan: a mast is picked by its foot, dragged
// along its track or across it, and pinned where it is let go.

#include <optional>

#include "app/canvas/tools/canvas_input.hpp"
#include "cv/layout/vec.hpp"
#include "app/canvas/tools/plan_gesture.hpp"

namespace cv::gui {
class Editor;

// The mast drag under way: the foot it started from and the pointer (mm).
struct MastDrag {
    bool active = false;
    Vec2 start, current;
    bool operator==(const MastDrag &) const = default;
};

} // namespace cv::gui

namespace cv::gui::masts {

// A mast is picked within 7 screen points of its foot.
inline constexpr double kMastReachPoints = 7;

// The foot of the free-standing mast nearest to the screen point within
// reach; none without catenary.
std::optional<Vec2> mast_at(Editor &ed, Vec2 origin, Vec2 screen);

// The mast with that foot becomes the picked object, alone.
void pick_mast(Editor &ed, Vec2 foot);

// The Select tool's masts: pick, drag, drop (pinned within 13050/scale mm
// of a track under catenary), Delete (back to the rules' place). True when
// it took the frame.
bool mast_canvas(Editor &ed, const CanvasInput &in);

// Catenary masts: the row among the plan gestures.
PlanGesture mast_gesture();

} // namespace cv::gui::masts
