#pragma once
// Scenes placed on the plan, selected, dragged and deleted with the Select
// tool (`ground::scene_pointer`).

#include "app/canvas/tools/plan_gesture.hpp"
#include "cv/layout/scenery.hpp"

namespace cv::gui {

class Editor;
struct CanvasInput;
struct TerrainState;

// The row among the plan gestures (with the terrain tool's rows, in
// terrain_tool.cpp).
PlanGesture scene_gesture();

namespace ground {

// The Select tool's deleting, dragging and picking of scene markers;
// true when it took the pointer this frame.
bool scene_pointer(TerrainState &ts, Editor &ed, const CanvasInput &in);
void store_scene(Editor &ed, const Scene &scene);

} // namespace ground

} // namespace cv::gui
