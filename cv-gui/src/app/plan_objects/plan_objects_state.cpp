#include "app/plan_objects/plan_objects_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<PlanObjectsState>);

void PlanObjectsState::forget_plan() {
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
}

bool PlanObjectsState::pending() const {
    return pending_bridge_kit || bridge_drag || !draw_tool.points.empty();
}

} // namespace cv::gui
