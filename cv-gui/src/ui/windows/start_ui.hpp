#pragma once
// The start page's big buttons.

#include <string_view>

namespace cv::gui::ui {

// A framed card of an icon (in the accent colour), a title and a text; the
// whole card is one button. True when clicked this frame.
bool start_card(std::string_view key, char32_t icon, std::string_view title, std::string_view text);

} // namespace cv::gui::ui
