#pragma once
// The features' own gestures on the plan (objects picked, dragged and
// deleted, shapes drawn, terrain edited), tried in the gesture stage of
// `App::tool_gesture` after the typed characters and before the drags and
// the tools' clicks. Each feature makes its row in its own file; the rows
// are tried by rising `order`, and the first that takes the frame ends the
// stage, so the order decides which object a click takes.

#include <span>
#include <string_view>

namespace cv::gui {

class Editor;
struct CanvasInput;

struct PlanGesture {
    int order;
    std::string_view name;
    // Each checks for itself whether the active tool and the mode are its.
    bool (*take)(Editor &, const CanvasInput &);
};

// Every row once, by rising order.
std::span<const PlanGesture> plan_gestures();

} // namespace cv::gui
