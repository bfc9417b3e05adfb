#include "app/cars/cars_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<CarsState>);

void CarsState::forget_plan() {
    car_texts.clear();
    station_drag.reset();
    car_selection.reset();
    car_drag.reset();
    car_drag_grab.reset();
    car_magnet_preview.reset();
    selected_ir_output.reset();
}

void CarsState::cancel() {
    station_drag.reset();
    car_drag.reset();
    car_drag_grab.reset();
}

bool CarsState::pending() const {
    return station_drag || car_drag;
}

} // namespace cv::gui
