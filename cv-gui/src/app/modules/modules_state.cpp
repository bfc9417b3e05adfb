#include "app/modules/modules_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<ModulesState>);

void ModulesState::forget_plan() {
    selected_modules.clear();
}

} // namespace cv::gui
