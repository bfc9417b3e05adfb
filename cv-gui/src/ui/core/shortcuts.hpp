#pragma once
// The frame's keyboard shortcuts, read once per frame before the panels.

#include <span>
#include <vector>

#include "app/core/keys.hpp"

namespace cv::gui::ui {

// The actions of the frame's key events (the host's queue) in the state
// ImGui holds: whether a text field has the keyboard, whether Space is held
// while a pointer button drags. A short tap of the space bar turns the part
// in hand; the tap flag lives in the context's temporary memory as
// "space_tap".
std::vector<Action> pressed_actions(std::span<const KeyPress> events);

} // namespace cv::gui::ui
