#pragma once
// The parts palette: search field, tabs, the track systems bar, category
// chips, the recent parts and the part list as tiles that are clicked to
// attach a part at the marked end or dragged onto the plan. What is listed
// is decided in app/palette/palette; this file only lays it out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/canvas/track/flex_card.hpp"
#include "app/palette/palette.hpp"
#include "app/palette/part_key.hpp"

namespace cv::gui {
class App;
class Editor;
}

namespace cv::gui::ui {

// The drag-and-drop payload of a part tile: "<system>\0<part_no>".
inline constexpr const char *kPartPayload = "cv-part";
std::string part_payload(const PartKey &key);
std::optional<PartKey> part_from_payload(const void *data, int size);
// A flex card's: "-" for any length, else "+<part>\0<mm>".
inline constexpr const char *kFlexPayload = "cv-flex";
std::string flex_payload(const std::optional<FlexCard> &card);
// None when the bytes are no flex payload; else the card's product.
std::optional<std::optional<FlexCard>> flex_from_payload(const void *data, int size);

// One flex card: the choice's picture (drag source, click lays a piece),
// title and subtitle.
void flex_card(App &ed, const std::optional<FlexChoice> &choice);

// The palette's cards per row in the current window's width, at least 1.
std::size_t card_columns();

// A one-line text field editing `text` in place, with `hint` while empty;
// what ImGui::InputTextWithHint returns under `flags`.
bool text_input(std::string_view id, std::string_view hint, std::string &text,
                ImGuiInputTextFlags flags = 0);

// The whole panel for one frame, in the current window; it shows outside
// run mode.
void palette_panel(App &ed);
bool palette_shown(App &ed);
// The "Save as combination" window of the palette's combinations.
void save_combination_window(App &ed);

// One row of the tile grid, each tile in a child area of its own.
void tile_row(App &ed, std::span<const PaletteItem> items, std::string_view list);

// One tile: picture (drag source and click area), part number, subtitle,
// owned badge.
void part_tile(App &ed, const PaletteItem &item, std::string_view id, bool selected,
               std::uint32_t owned);

// Allocates `width` × `height` points and draws the part: 0 idle, 1
// selected, 2 dragged (track only), 3 nothing. True while hovered.
bool part_picture(const tracklib::PartDef *def, float width, float height, std::uint8_t state);
// The same drawing at `corner` on `list`, without allocating.
void draw_part_picture(ImDrawList &list, ImVec2 corner, const tracklib::PartDef *def, float width,
                       float height, std::uint8_t state, bool hovered);

// The row of system buttons and the "+" menu; may change `chosen`, set
// `removal` or add a system.
void system_bar(Editor &ed, std::span<const std::string> bar, std::string &chosen,
                std::optional<std::string> &removal);
// The content of the "+" menu.
void add_system_menu(Editor &ed, std::span<const std::string> bar, std::string &chosen,
                     std::optional<std::string> &removal);

} // namespace cv::gui::ui
