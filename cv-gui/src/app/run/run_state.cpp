#include "app/run/run_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<ThrottleState>);

void RunState::forget_plan() {
    circuit_texts.clear();
    vehicle_id_draft.reset();
    place_consist.reset();
    throttles.clear();
}

} // namespace cv::gui
