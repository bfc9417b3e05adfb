#pragma once
// The font files compiled into the editor, cut down to the characters it
// shows: "inter", "inter-semibold", "dejavu", "symbola" and "phosphor".

#include <span>
#include <string_view>

namespace cv::gui::style {

struct EmbeddedFont {
    std::string_view name;
    std::string_view bytes;
};

std::span<const EmbeddedFont> embedded_fonts();

} // namespace cv::gui::style
