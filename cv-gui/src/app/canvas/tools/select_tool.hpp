#pragma once
// The Select tool: picks, selects, moves and deletes what lies on the plan;
// its clicks choose track (pieces, runs, connected track, the current end)
// and, where the gesture stage leaves them, the objects on the track.

#include "app/core/tool.hpp"

namespace cv::gui {

ToolSpec select_tool();

} // namespace cv::gui
