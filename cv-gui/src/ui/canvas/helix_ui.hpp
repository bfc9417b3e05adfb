#pragma once
// The helix window: the helix's values as it will be laid, opened by
// Layout → Add helix on the defaults it takes on the plan.

namespace cv::gui {
class Editor;
}

namespace cv::gui::tools {

// Each frame while `CanvasState::helix_params` is set: one row per value,
// "Add" lays the helix (a refusal stays on the status line and the window
// stays open), Cancel and the close button drop it.
void helix_window(Editor &ed);

} // namespace cv::gui::tools
