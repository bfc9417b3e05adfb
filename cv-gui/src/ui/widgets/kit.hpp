#pragma once
// Small widgets many panels share: icon buttons with their tip cards, a
// labelled button, the confirmation dialog and the selection toolbar's row.
// Each is ImGui's own under a stable key and tells the probe what it showed.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/core/keys.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::style {

// What a tool bar button's tooltip says: a title, a description and the
// action whose shortcut it names.
struct TipEntry {
    std::string title;
    std::string description;
    std::optional<Action> action;
};

// The tooltip's content, at least 320 wide: the title in semibold with the
// action's shortcut beside it in the weak colour, the description, then
// `extra` in italics (ImGui has no italic face: the weak colour alone).
void tip_card(const TipEntry &entry, std::optional<std::string_view> extra = std::nullopt);

// An icon button at least 26 × 24, its glyph at 17 points, enabled exactly
// when no reason is given. Hovered it shows the tip card, with the reason
// as its extra line while disabled. True when clicked this frame.
bool bar_button(std::string_view key, std::string_view glyph,
                std::optional<std::string_view> unavailable, const TipEntry &tip);

// A button of `content` (any text, icons included) at least `min_w` ×
// `min_h`, enabled or not; `label` is what the probe names it by. The
// caller adds its hover text. True when clicked this frame.
bool labelled_button(std::string_view key, const RichText &content, bool enabled,
                     std::string_view label, float min_w = 0, float min_h = 0);

} // namespace cv::gui::style

namespace cv::gui::ui {

// A selectable button: the icon at 16 points in the icon font, then the
// label in the body font. The caller decides the selected state and what a
// click does.
bool icon_button(std::string_view key, std::string_view glyph, std::string_view label,
                 bool selected, std::string_view tip = {});

// A modal question under `id`: none while undecided, yes for the confirming
// button (its label in the danger colour), no for Cancel or Escape. It keeps
// no state: the caller shows it every frame while its question is pending.
std::optional<bool> confirm_dialog(std::string_view id, std::string_view title,
                                   std::string_view message, std::string_view confirm_label);

} // namespace cv::gui::ui
