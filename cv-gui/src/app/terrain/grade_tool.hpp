#pragma once
// The Grade tool: a click chooses a run of track whose heights and grades
// the profile panel shows; Shift and a second click, a stretch of it.

#include "app/core/tool.hpp"

namespace cv::gui {

ToolSpec grade_tool();

} // namespace cv::gui
