#pragma once
// The one-line hint the status bar shows for the active tool.

#include <string>

namespace cv::gui {

class App;

// The hint in the current language; empty for the tools that have none
// (Gap, Section, Point, Place train).
std::string tool_hint(const App &ed);

} // namespace cv::gui
