#pragma once
// The selection toolbar: the strip of buttons above the plan that act on
// what is selected. Which buttons can act, and what they do, is decided in
// app/inspector/selection_bar.hpp.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

namespace cv::gui::ui {

// The toolbar's row in the inspector, one standard row high (or as many as
// its buttons took), with what the toolbar's body needs gathered from the
// app.
// What the toolbar's body is told of the selection.
struct SelectionInfo {
    std::vector<std::string> edges; // the selected pieces' edge ids, in order
    bool any = false;
    std::size_t pieces = 0;                // distinct pieces among the selected edges
    bool shape = false;                    // the selected object is a board or a drawing
    std::optional<std::string> need_track; // the reason on buttons that need track
};
SelectionInfo selection_info(const App &ed);
void selection_bar(App &ed);

} // namespace cv::gui::ui
