/*
 * Drops the terrain's unfinished work at two depths: forget_plan clears what belongs to the plan
 * being left, cancel only the sketch, the selection and the drags. After cancel, pending is false.
 */
#include "app/terrain/terrain_state.hpp"

#include <concepts>

namespace cv::gui {

// The reset tests compare the record with a fresh one.
static_assert(std::equality_comparable<TerrainState>);

void TerrainState::forget_plan() {
    grade_view = GradeView{};
    grade_results.clear();
    sketch_points.clear();
    height_prompt.reset();
    // The stroke counter is not set back here; TerrainInputs compares it to notice brush steps.
    stroke_terrain.reset();
    clear_terrain_asked = false;
    strip_profile.reset();
    strip = StripState{};
    terrain_selection.reset();
    terrain_point.reset();
    terrain_drag.reset();
    portal_dragging.reset();
    portal_values_key.reset();
    portal_gesture.reset();
    scene_dragging.reset();
    frame_grid.reset();
}

void TerrainState::cancel() {
    sketch_points.clear();
    height_prompt.reset();
    terrain_drag.reset();
    terrain_selection.reset();
    terrain_point.reset();
    portal_dragging.reset();
    scene_dragging.reset();
}

// A running brush stroke does not count, as cancel leaves it alone.
bool TerrainState::pending() const {
    return !sketch_points.empty() || height_prompt || terrain_selection || terrain_drag ||
           portal_dragging || scene_dragging;
}

} // namespace cv::gui
