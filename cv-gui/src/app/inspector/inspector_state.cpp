#include "app/inspector/inspector_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<InspectorState>);

void InspectorState::forget_plan() {
    props_gesture.reset();
    props_name_start.reset();
}

} // namespace cv::gui
