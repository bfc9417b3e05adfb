/*
 * Drops parts of the canvas record, at one depth for another plan and at a lesser one for an
 * abandoned gesture. `pending` reads members that `cancel` clears, so it has to be asked first.
 */
#include "app/canvas/canvas_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<CanvasState>);

void CanvasState::forget_plan() {
    // Also sets the selection's serial to 0, the value readers keyed on it know as empty.
    selected_edges.clear();
    selection = Selection{};
    select_anchor.reset();
    marked_end.reset();
    typed_value.clear();
    tool_states.forget_plan();
    connect.reset();
    helix_params.reset();
    drag = Drag{};
    drag_guides.reset();
    drag_samples.clear();
    // The views of the plan's objects.
    hidden_nodes.clear();
    blades.clear();
    centre_on.reset();
    context_target.reset();
}

void CanvasState::cancel() {
    drag = Drag{};
    drag_guides.reset();
    drag_samples.clear();
    tool_states.cancel();
    connect.reset();
    typed_value.clear();
    flex_start.reset();
    flex_plate_start.reset();
}

bool CanvasState::pending() const {
    return (!drag.none() && !drag.as<Drag::Pan>()) || tool_states.pending() || connect ||
           !typed_value.empty() || flex_start || flex_plate_start;
}

} // namespace cv::gui
