#pragma once
// The UI half of every frame, and its end.

#include <functional>

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// What the user did outside the panels (dropped files, a close request,
// Enter on a typed value, the shortcuts), then the panels in their fixed
// order, the plan in the middle and the windows that are open.
void frame(App &ed);

// What only a window does at a frame's end, each in its place among
// `end_frame`'s steps; a test's frame has none of them.
struct FrameEnd {
    // The panels are drawn, before the app is told so (the plan's cursor).
    std::function<void()> panels_drawn;
    // ImGui's draw data drawn by the GPU (and captured).
    std::function<void()> rendered;
    // The rendered frame shown (the swap), once the app has taken it.
    std::function<void()> shown;
};

// The end of every frame after `frame`, the same steps in the window and
// in the tests' frames: the app told its panels are drawn, ImGui's render,
// the app told the frame is rendered, and the frame's input cleared.
void end_frame(App &ed, const FrameEnd &host = {});

// The shortcut list while `shortcuts_open`.
void shortcuts_window(App &ed);

} // namespace cv::gui::ui
