#include "app/orvinta/orvinta_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<OrvintaState>);

void OrvintaState::forget_plan() {
    ov_proposal.reset();
    ov_sensor_rows.reset();
    ov_switch_rows.reset();
}

} // namespace cv::gui
