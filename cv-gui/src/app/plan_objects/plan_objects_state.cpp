#include "app/plan_objects/plan_objects_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<PlanObjectsState>);

void PlanObjectsState::forget_plan() {
    active_level = LevelKey{};
    layer_rename.reset();
    layer_delete_request.reset();
    layer_delete_ask.reset();
    dragged_signal.reset();
    mast_pick.reset();
    mast_drag = MastDrag{};
    kit_drag.reset();
    hatch_drag.reset();
    pending_bridge_kit.reset();
    bridge_drag.reset();
    rotate_drag.reset();
    edited_shape.reset();
    draw_tool = DrawTool{};
    draw_start.reset();
    shape_drag.reset();
}

void PlanObjectsState::cancel() {
    pending_bridge_kit.reset();
    bridge_drag.reset();
    draw_tool.points.clear();
    // Each of these drags changes the plan only at its release: dropped,
    // the object stays where it was and the rest of the drag pans.
    dragged_signal.reset();
    mast_drag = MastDrag{};
    kit_drag.reset();
    hatch_drag.reset();
    draw_start.reset();
    shape_drag.reset();
}

bool PlanObjectsState::pending() const {
    return pending_bridge_kit || bridge_drag || !draw_tool.points.empty() || dragged_signal ||
           mast_drag.active || kit_drag || hatch_drag || draw_start || shape_drag;
}

} // namespace cv::gui
