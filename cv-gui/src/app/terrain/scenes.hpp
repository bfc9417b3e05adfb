#pragma once
// Scenes placed on the plan, selected, dragged and deleted with the Select
// tool (`App::scene_pointer`).

#include "app/canvas/tools/plan_gesture.hpp"

namespace cv::gui {

// The row among the plan gestures.
PlanGesture scene_gesture();

} // namespace cv::gui
