#pragma once
// The editor's look: the built-in fonts baked for the window's scale, the
// light and dark themes, and the colours panels take by name.
//
// Font families: proportional (Inter, then DejaVu for the signs Inter
// lacks, then the icons, so that an icon can stand in a label), "semibold"
// (Inter semibold with the same fallbacks), "icons" (Phosphor alone) and
// monospace (ImGui's own). ImGui bakes each font at one pixel size, so each
// text style is baked at its size times the window's scale; other sizes
// scale the nearest bake.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

namespace cv::gui::style {

enum class Family : std::uint8_t { Proportional, Semibold, Icons, Monospace };

// Text sizes in points.
inline constexpr float kSmall = 11.0f, kBody = 13.5f, kButton = 13.5f, kHeading = 18.0f,
                       kMonospace = 12.5f, kBarIcon = 17.0f;

// The fonts of one bake. Owned by ImGui's font atlas.
struct Fonts {
    float scale = 0; // 0: not baked yet
    ImFont *small = nullptr, *body = nullptr, *semibold = nullptr, *heading = nullptr;
    ImFont *icons = nullptr, *monospace = nullptr;
};

struct Theme {
    ImVec4 panel;      // side panels and bars
    ImVec4 window;     // floating windows, menus, tooltips
    ImVec4 faint;      // stripes and subtle areas
    ImVec4 extreme;    // text fields
    ImVec4 stroke;     // window and frame borders
    ImVec4 accent;     // selection, links, the border of a pressed widget
    ImVec4 text;       // widget text in every state
    ImVec4 weak_text;  // shortcut hints, extra lines
    ImVec4 mode_frame; // behind the mode switch
    ImVec4 error;      // red texts: errors, "not listening", the confirming button
    ImVec4 warning;    // orange texts: warnings
    ImVec4 success;
    ImVec4 proposal; // the proposal bar's translucent blue
};

const Theme &theme(bool dark);

// The fills that text sits on, with the widget fills of each state: what
// readable text is measured against.
struct Fills {
    ImVec4 header, button, hovered, active;
};
const Fills &fills(bool dark);

// Bakes the fonts for `scale` (when the last bake was for another) and
// makes the light and dark styles at that scale, then shows the one of
// `dark`. True when the fonts were baked anew: a renderer then uploads the
// atlas again.
bool setup(bool dark, float scale);

// The fonts of the current ImGui context's last bake.
const Fonts &fonts();

// Text in a font family at a size (points).
struct RichText {
    std::string text;
    Family family = Family::Proportional;
    float size = kBody;
};

// One icon glyph (a code point of Phosphor's private-use range, three
// bytes in UTF-8) in the family "icons".
RichText icon_text(std::string_view text, float size);

// The icon's UTF-8 text.
std::string icon(char32_t code_point);

// Draws with `family` at `size` while in scope.
class FontScope {
  public:
    FontScope(Family family, float size);
    ~FontScope();
    FontScope(const FontScope &) = delete;
    FontScope &operator=(const FontScope &) = delete;

  private:
    ImFont *font_ = nullptr;
    float old_scale_ = 1;
};

} // namespace cv::gui::style
