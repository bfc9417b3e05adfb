#pragma once
// The start page: the guided start and the big buttons.

#include <string_view>

namespace cv::gui {
class App;
}

namespace cv::gui::ui {

// The start page or, while it is chosen, the new plan wizard, in the
// middle of the window.
void start_page(App &ed);

// A framed card of an icon (in the accent colour), a title and a text; the
// whole card is one button. True when clicked this frame.
bool start_card(std::string_view key, char32_t icon, std::string_view title, std::string_view text);

} // namespace cv::gui::ui
