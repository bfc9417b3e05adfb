#pragma once
// Turning what the selection commands act on: the edit command for a turn,
// the point it turns about, the rotate handle's place on the screen and
// the handle's drag. Plan points in mm, angles in degrees, positive turning
// clockwise on the plan; screen points as the canvas gives them.

#include <optional>
#include <utility>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/plan_objects/edit_target.hpp"
#include "cv/edit/command.hpp"
#include "app/canvas/tools/plan_gesture.hpp"

namespace cv::gui {
class Editor;
}

namespace cv::gui::rotate {

// The handle's press reach and its height above the target, screen points.
inline constexpr double kHandleReach = 9;
inline constexpr double kHandleLift = 26;

// What the selection commands act on now: the selected edges, else the
// selected board, drawing or building, else the selected IR output;
// none in run mode.
std::optional<EditTarget> edit_target(const Editor &ed);
// The edit target turned by `degrees` (clockwise on the plan) about its
// own centre, as one step; false when nothing was turned.
bool turn_selection(Editor &ed, double degrees);

// The command that turns the target by `deg` (about `about` where the
// target has a choice); none when the target is gone.
std::optional<edit::EditCommand> turn_command(const Editor &ed, const EditTarget &target,
                                              double deg, std::optional<Vec2> about);

// The point the target turns about by default; none when it cannot be formed.
std::optional<Vec2> target_centre(const Editor &ed, const EditTarget &target);

struct HandlePoints {
    Vec2 handle, base; // screen points
};
// Where the handle and the end of its stem stand on the screen, the plan
// mapped with the app's view from the canvas corner `origin`.
std::optional<HandlePoints> handle_points(const Editor &ed, const EditTarget &target,
                                          Vec2 origin);

// The handle's drag (Select tool): started by a press within 9 points of
// the handle, it turns the target in 1° steps (15° with Shift) as one undo
// step for the whole drag. True while it holds the pointer.
bool rotate_canvas(Editor &ed, const CanvasInput &in);

// "+15°", "−90°", "+0°": the angle rounded to whole degrees, sign shown.
std::string angle_text(double deg);

// The turn handle of the edit target: the row among the plan gestures.
PlanGesture rotate_gesture();

} // namespace cv::gui::rotate
