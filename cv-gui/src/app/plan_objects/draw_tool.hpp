#pragma once
// The Draw tool: draws boards and drawings (rectangles, circles, polygons
// and lines); its gesture is the shapes' (shapes.hpp).

#include "app/core/tool.hpp"

namespace cv::gui {

ToolSpec draw_tool();

} // namespace cv::gui
