#include "app/windows/windows_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<WindowsState>);

void WindowsState::forget_plan() {
    import_report.reset();
    import_summary.reset();
    shown_photo.reset();
}

} // namespace cv::gui
