// The car system's and the cable cars' rows among the plan gestures.

#include "app/canvas/tools/plan_gesture.hpp"
#include "app/cars/cable.hpp"
#include "app/cars/cars_edit.hpp"

namespace cv::gui {

PlanGesture cars::car_drag_gesture() {
    return PlanGesture{.order = 60, .name = "cars", .take = &object_drag};
}

PlanGesture cable::cable_gesture() {
    return PlanGesture{.order = 70, .name = "cable cars", .take = &canvas_interaction};
}

} // namespace cv::gui
