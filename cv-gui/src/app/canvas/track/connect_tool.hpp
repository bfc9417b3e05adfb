#pragma once
// The Connect tool: two open ends clicked one after the other are joined
// through the connect dialog.

#include "app/core/tool.hpp"

namespace cv::gui {

ToolSpec connect_tool();

} // namespace cv::gui
