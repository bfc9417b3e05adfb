#pragma once
// The benchwork on the plan: roadbed pieces as translucent strips with
// their names, frames as thick lines, risers as small turned squares with
// name and height. Drawn under the track while "Show on the plan" is on.

#include <imgui.h>

namespace cv::gui {

class Editor;

namespace ui {
class Painter;
}

namespace substructure {

// `WindowsState::substructure` computed again when the layout changed since.
void refresh(Editor &ed);
// The overlay at the canvas's top-left corner (screen points); nothing
// without a computed substructure or with the overlay switched off.
void draw_overlay(const Editor &ed, ui::Painter &painter, ImVec2 corner);

} // namespace substructure
} // namespace cv::gui
