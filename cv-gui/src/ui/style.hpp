#pragma once
// The editor's look: fonts, icons and the colours the panels take by name.
// `setup` installs them into the current ImGui context; the fonts (Inter,
// the icon font, DejaVu) and the full themes come with the UI kit.

#include <string>

#include <imgui.h>

namespace cv::gui::style {

struct Theme {
    ImVec4 panel;      // the tool bar and bars filled like it
    ImVec4 mode_frame; // behind the mode switch
    ImVec4 error;      // red texts: errors, "not listening"
    ImVec4 success;
    ImVec4 proposal; // the proposal bar's translucent blue (premultiplied)
};

const Theme &theme(bool dark);

// Installs the style of the light or dark appearance (and, with the kit,
// the fonts baked for the window's scale).
void setup(bool dark, float scale);

// The icon's UTF-8 text in the icon font; empty while no icon font is
// installed, so that no missing-glyph box shows.
std::string icon(char32_t code_point);

} // namespace cv::gui::style
