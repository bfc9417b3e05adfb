#pragma once
// The terrain tool's bar, its choice boxes and its overlay on the plan.

#include <string_view>

#include "cv/layout/terrain/terrain.hpp"

namespace cv::gui {

class App;

// A choice box "<id>" on a road or square surface; true when it changed.
bool surface_combo(std::string_view id, RoadSurface &surface);

// The sub-tool buttons, then the active sub-tool's options and, where the
// terrain has ground shaping to drop, "Start the shape over".
void terrain_tool_bar(App &app);

} // namespace cv::gui
