#pragma once
// The selection toolbar: the strip of buttons above the plan that act on
// what is selected. Which buttons can act, and what they do, is decided in
// app/inspector/selection_bar.hpp.

#include <optional>
#include <string_view>

#include "app/inspector/selection_bar.hpp"

namespace cv::gui {
class App;
}

namespace cv::gui::inspector {

// The strip, left to right: the title cell, then the buttons with their
// separators; a click acts at once. A button that would run past the
// window's right edge starts a new row (not in a window that fits its
// content). The number of rows.
int selection_toolbar(App &ed, const inspect::BarFacts &facts);
// A button's hover text: its label in semibold with the action's shortcut,
// the hover text, and for a disabled button the reason.
void toolbar_tooltip(const inspect::BarButton &button, std::optional<std::string_view> reason);

} // namespace cv::gui::inspector
