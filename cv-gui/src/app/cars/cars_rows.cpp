// The car system's and the cable cars' rows among the plan gestures: the
// canvas hands them the application, which they pass on as the editor.

#include "app/app.hpp"
#include "app/cars/cable.hpp"
#include "app/cars/cars_edit.hpp"

namespace cv::gui {

PlanGesture cars::car_drag_gesture() {
    return PlanGesture{.order = 60,
                       .name = "cars",
                       .take = [](App &app, const CanvasInput &in) { return object_drag(app, in); }};
}

PlanGesture cable::cable_gesture() {
    return PlanGesture{
        .order = 70,
        .name = "cable cars",
        .take = [](App &app, const CanvasInput &in) { return canvas_interaction(app, in); }};
}

} // namespace cv::gui
