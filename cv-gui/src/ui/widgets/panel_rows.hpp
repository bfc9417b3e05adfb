#pragma once
// Rows that several panels lay out the same way.

#include <functional>

#include "cv/layout/scenery.hpp"

namespace cv::gui::ui {

// "Kit" and a combo box "bridge-kit" showing the bridge's kit as
// "maker part"; `kit_list` fills the open list.
void bridge_kit_row(const Bridge &bridge, const std::function<void()> &kit_list);

// One card of the start page: at least 220 × 120 points, `content` laid
// out from its top-left corner.
void start_card_body(const std::function<void()> &content);

} // namespace cv::gui::ui
