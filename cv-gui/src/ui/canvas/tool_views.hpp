#pragma once
// What a tool shows on the canvas beside its row (app/core/tool.hpp): the
// preview painted over the plan and the boxes floated over the canvas.
// Each tool that shows something makes its view in its feature's ui folder;
// tool_views.cpp lists them once.

#include "app/core/tool.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::canvas {

struct Frame;

struct ToolView {
    Tool tool;
    // In track mode, after the plan's layers, before the labels.
    void (*preview)(Frame &) = nullptr;
    // In track mode, after the canvas's window has ended.
    void (*boxes)(App &) = nullptr;
};

// The view of a tool; none for a tool that shows nothing of its own.
const ToolView *tool_view(Tool tool);

// A box of the active tool's options at the canvas's top-left corner
// (canvas_panels.cpp).
void tool_box(App &ed, const char *id, void (*body)(App &));

} // namespace cv::gui::canvas
