/*
 * Draws the palette panel and turns its clicks, drags and search text into editor state and placed
 * parts. Each frame palette_panel works from top to bottom: it clears the hover and drag marks,
 * which the tiles set again, draws the search field, tabs and system bar, carries out a removal,
 * and only then gathers the items for the scrolling list. Choices live in the palette state, so a
 * widget drawn earlier decides what later ones show in the same frame. Drags travel as byte
 * payloads, whose writers and readers have to agree on one format.
 */
#include "ui/palette/palette.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/palette/part_names.hpp"
#include "app/plan_objects/buildings.hpp"
#include "app/windows/window_id.hpp"
#include "cv/base/text.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/tracklib/place.hpp"
#include "cv/tracklib/scales.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/palette/buildings_palette.hpp"
#include "ui/palette/combo_ui.hpp"
#include "ui/plan_objects/bridges_ui.hpp"
#include "ui/plan_objects/buildings_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ui {

namespace {

// Card geometry, points.
constexpr float kCardWidth = 92, kPictureHeight = 60, kCardGap = 6, kCorner = 8, kInset = 8;
// How far (points) a part picture's drawn line may stray from the road.
constexpr float kPictureThin = 0.25f;
// Smallest box a part is scaled to. It keeps the divisor above zero for a straight, which has no
// height, and limits enlargement: a card 60 points high has 44 left inside its insets, so at scale
// 1 no part is drawn larger than 44 / 20 = 2.2 pixels per mm.
constexpr double kMinBoxMm = 20;

// The id of the search field in this frame, so that a hovered tile can
// take the keyboard from it.
ImGuiID g_search_id = 0;

// Points to pixels: at a font scale of 1.5 a card of 92 points is 138 pixels wide. A scale of zero
// or less counts as 1.
float px(float points) {
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

// Going through GetColorU32 applies the style's global alpha, so these inks fade together with the
// widgets around them.
ImU32 col(int r, int g, int b, int a = 255) {
    return ImGui::GetColorU32(rgb(r, g, b, a));
}

// The list's name is part of the key because the same part can stand among the recent ones and in
// the main list in one frame; without it both tiles would share an id.
std::string tile_key(std::string_view list, const PartKey &key) {
    return "tile/" + std::string(list) + "/" + key.first + "/" + key.second;
}

// ImGui calls this when the text needs a buffer of another size. The string may move its storage
// when it is resized, so `Buf` has to be pointed at the new data before returning. `UserData` must
// be the very string whose buffer ImGui is editing, which text_input sees to.
int string_resize(ImGuiInputTextCallbackData *data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto *s = static_cast<std::string *>(data->UserData);
        s->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = s->data();
    }
    return 0;
}

// The field is a bordered child window dressed as an input frame, so that the icon and the text
// input look like one control. The input's own background is made transparent for that. Two style
// variables and two colours stay pushed around the child and are popped together at the end.
void search_row(Editor &ed) {
    const bool dark = context().dark;
    const ImGuiStyle &st = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, px(6));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(8), px(3)));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, st.Colors[ImGuiCol_FrameBg]);
    ImGui::PushStyleColor(ImGuiCol_Border, st.Colors[ImGuiCol_Border]);
    const float h = ImGui::GetFrameHeight() + px(6);
    ImGui::BeginChild("palette-search-frame", ImVec2(0, h), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    {
        style::FontScope icons(style::Family::Icons, 15);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(style::theme(dark).weak_text, "%s", style::icon(0xE30C).c_str());
    }
    ImGui::SameLine();
    // A negative width reaches to the right edge, so the input takes what the icon leaves.
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    const std::string hint = i18n::tr("pal-search");
    std::string &text = ed.palette_state().palette_search;
    text_input("palette-search", hint, text);
    ImGui::PopStyleColor();
    // Has to be read while the input is still the last item; part_tile compares it with the active
    // id.
    g_search_id = ImGui::GetItemID();
    probe_item("palette-search", text, ImGui::IsItemActive() ? "focused" : "", hint);
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
}

// True when the panel goes on with the track list.
bool tab_row(Editor &ed) {
    PaletteState &palette = ed.palette_state();
    constexpr std::pair<PaletteTab, std::string_view> tabs[] = {
        {PaletteTab::Track, "pal-track"},
        {PaletteTab::Buildings, "pal-buildings"},
        {PaletteTab::Bridges, "pal-bridges"},
    };
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        bool first = true;
        for (const auto &[tab, key] : tabs) {
            if (!first)
                ImGui::SameLine();
            first = false;
            // The choice is changed inside the loop and read again by the return below, so a click
            // on a tab switches the panel in this same frame.
            if (selectable(i18n::tr(key), key, palette.palette_tab == tab, {},
                           ImVec2(ImGui::CalcTextSize(i18n::tr(key).c_str()).x, 0)))
                palette.palette_tab = tab;
        }
    }
    ImGui::Separator();
    return palette.palette_tab == PaletteTab::Track;
}

// Lays the next item beside the last when it fits, else on a new line.
void flow(float item_width, bool first) {
    if (first)
        return;
    // Both edges are in screen coordinates, which is why the window position is added to the
    // content region. If the last item ends at 200, the spacing is 8 and the next one is 50 wide,
    // it needs 258; with a limit of 250 it starts a new line.
    const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + item_width;
    const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (right <= limit)
        ImGui::SameLine();
}

// Offers one chip per part category, with the merge chip only for a system that has such parts.
// The palette state holds the category as its number, and the chips act as a single choice that
// can be switched off.
void category_chips(Editor &ed, const std::string &chosen) {
    PaletteState &palette = ed.palette_state();
    const bool merge = system_has_merge_parts(ed.edit_session().library(), chosen);
    bool first = true;
    for (std::size_t i = 0; i < kPartCategoryCount; ++i) {
        const auto c = static_cast<PartCategory>(i);
        if (c == PartCategory::Merge && !merge)
            continue;
        const std::string text = i18n::tr(category_key(c));
        const float w = ImGui::CalcTextSize(text.c_str()).x;
        // The text's width alone would be too little: the padding on both sides is added, so that
        // a chip that just misses the row moves down.
        flow(w + 2 * ImGui::GetStyle().FramePadding.x, first);
        first = false;
        const auto value = static_cast<std::uint8_t>(i);
        // A click on the chosen chip goes back to all categories.
        if (selectable(text, "chip-" + std::string(category_key(c)),
                       palette.palette_category == value, {}, ImVec2(w, 0)))
            palette.palette_category = palette.palette_category == value ? kAllCategories : value;
    }
}

// Cuts the items into rows of as many cards as fit: with three columns, seven items become rows of
// 3, 3 and 1. The min keeps the last subspan inside the items.
void tile_grid(App &ed, std::span<const PaletteItem> items, std::string_view list) {
    const std::size_t columns = card_columns();
    for (std::size_t i = 0; i < items.size(); i += columns)
        tile_row(ed, items.subspan(i, std::min(columns, items.size() - i)), list);
}

// The flex symbol: a shallow sag across the picture.
void draw_flex_picture(ImDrawList &dl, ImVec2 corner, bool selected, bool hovered) {
    const bool dark = context().dark;
    const ImGuiStyle &st = ImGui::GetStyle();
    const float w = px(kCardWidth), h = px(kPictureHeight);
    const ImVec2 far(corner.x + w, corner.y + h);
    // Selected wins over hovered, so the chosen card keeps its colour under the pointer.
    const ImU32 fill = selected ? ImGui::GetColorU32(dark ? premultiplied(0x24, 0x36, 0x5A, 0x99)
                                                          : premultiplied(0x58, 0x6C, 0x93, 0x99))
                       : hovered ? ImGui::GetColorU32(st.Colors[ImGuiCol_FrameBgHovered])
                                 : ImGui::GetColorU32(st.Colors[ImGuiCol_FrameBg]);
    const ImU32 border = selected ? (dark ? col(0x60, 0x96, 0xFA) : col(0x25, 0x63, 0xEB))
                                  : ImGui::GetColorU32(st.Colors[ImGuiCol_Border]);
    dl.AddRectFilled(corner, far, fill, px(kCorner));
    dl.AddRect(corner, far, border, px(kCorner), 0, px(1));
    const float cx = corner.x + w / 2, cy = corner.y + h / 2;
    ImVec2 pts[17];
    // Seventeen points with t from -0.5 to 0.5, 76 points wide in all. The middle (t = 0) lies 6
    // points below the centre, the ends at 6 - 24 * 0.25 = 0, level with it.
    for (int i = 0; i <= 16; ++i) {
        const float t = static_cast<float>(i) / 16 - 0.5f;
        pts[i] = ImVec2(cx + px(76) * t, cy + px(6) - px(24) * t * t);
    }
    dl.AddPolyline(pts, 17, dark ? col(0x58, 0x56, 0x52) : col(0xC4, 0xC0, 0xB8), ImDrawFlags_None, px(5));
    dl.AddPolyline(pts, 17, dark ? col(0xCD, 0xD0, 0xD6) : col(0x46, 0x4A, 0x52), ImDrawFlags_None,
                   px(1.6f));
}

void flex_section(App &ed) {
    CanvasState &canvas = ed.canvas_state();
    const std::vector<std::optional<FlexChoice>> choices =
        flex_choices(ed.edit_session().library(), ed.palette_state().palette_system);
    // A type of another system gives way to the first of this one's.
    if (canvas.flex_card &&
        std::none_of(choices.begin(), choices.end(), [&](const std::optional<FlexChoice> &c) {
            return flex_card_of(c) == canvas.flex_card;
        }))
        canvas.flex_card = flex_card_of(choices.front());
    ImGui::Dummy(ImVec2(0, px(8)));
    ImGui::Separator();
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        text("pal-flex", i18n::tr("pal-flex"), style::theme(context().dark).weak_text);
    }
    const std::size_t columns = card_columns();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i % columns != 0)
            ImGui::SameLine(0, px(kCardGap));
        ImGui::BeginGroup();
        flex_card(ed, choices[i]);
        ImGui::EndGroup();
    }
}

// Fills the scrolling part of the track view: recent parts, a message when nothing is listed, the
// items by category, then flex track and combinations. The last two come whether or not a search
// is on. `items` must already be sorted by category.
void body(App &ed, bool searching, const std::vector<PaletteItem> &items,
          const std::vector<UnlistedPart> &transfer_tables) {
    PaletteState &palette = ed.palette_state();
    const tracklib::Library &lib = ed.edit_session().library();
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    const ImVec4 weak = style::theme(context().dark).weak_text;
    if (!palette.palette_recent.empty() && !searching) {
        text("pal-recent", i18n::tr("pal-recent"), weak);
        std::vector<PaletteItem> recent;
        // Keys that recent_part_entry finds no entry for are skipped, so the list may be shorter
        // than the remembered one.
        for (const PartKey &key : palette.palette_recent)
            if (std::optional<PaletteItem> item = recent_part_entry(lib, key))
                recent.push_back(std::move(*item));
        tile_grid(ed, recent, "recent");
        ImGui::Separator();
    }
    if (items.empty()) {
        // A system the catalogue names but holds no parts of yet says so,
        // not that nothing matches.
        const tracklib::SystemFile *own = lib.system(palette.palette_system);
        // The general message is held back when a transfer table was found, since the lines below
        // then answer the search.
        if (own && own->parts.empty())
            text("pal-no-parts",
                 i18n::tr("pal-no-parts", {{"system", tracklib::display_system_name(own->system)}}), weak);
        else if (transfer_tables.empty())
            text("pal-nothing", i18n::tr("pal-nothing"), weak);
    }
    // A transfer table searched for is found, and told why it is not listed.
    for (std::size_t i = 0; i < transfer_tables.size(); ++i) {
        const UnlistedPart &p = transfer_tables[i];
        ImGui::PushTextWrapPos(0);
        text(fmt::format("pal-transfer:{}", i),
             i18n::tr("pal-transfer-table",
                      {{"system", tracklib::display_system_name(p.system)}, {"part", p.part_no}}),
             weak);
        ImGui::PopTextWrapPos();
    }
    // With a single category chosen its heading would say nothing new; a search brings the
    // headings back whatever chip is set.
    const bool headings = palette.palette_category == kAllCategories || searching;
    for (std::size_t i = 0; i < items.size();) {
        // Each pass takes one run of equal categories: for A, A, B the first run is 0 to 2, the
        // second 2 to 3. Unsorted items would give the same heading twice. A run gets a grid of
        // its own, so every category starts on a new row.
        std::size_t j = i;
        while (j < items.size() && items[j].category == items[i].category)
            ++j;
        if (headings) {
            if (i > 0)
                ImGui::Dummy(ImVec2(0, px(6)));
            style::FontScope semibold(style::Family::Semibold, style::kBody);
            const std::string_view key = category_key(items[i].category);
            text("heading-" + std::string(key), i18n::tr(key), weak);
        }
        tile_grid(ed, std::span(items).subspan(i, j - i), "list");
        i = j;
    }
    flex_section(ed);
    combo_section(ed);
}

} // namespace

// n cards need n widths but only n - 1 gaps, so one gap is added to the room before dividing: at
// scale 1 a width of 300 gives 306 / 98 = 3.12, thus 3 columns, which take 288. The result is at
// least 1, because callers divide and step by it. It measures the current window, so call it
// inside the one the cards go into.
std::size_t card_columns() {
    const float avail = ImGui::GetContentRegionAvail().x;
    return static_cast<std::size_t>(
        std::max(std::floor((avail + px(kCardGap)) / px(kCardWidth + kCardGap)), 1.0f));
}

// Edits the caller's string in place. ImGui is told the string's capacity plus one for the
// terminator, and string_resize enlarges it when the text outgrows that. The result is true on a
// change, or only on Enter when `flags` holds EnterReturnsTrue.
bool text_input(std::string_view id, std::string_view hint, std::string &text,
                ImGuiInputTextFlags flags) {
    const std::string name = "###" + std::string(id);
    return ImGui::InputTextWithHint(name.c_str(), std::string(hint).c_str(), text.data(),
                                    text.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize,
                                    string_resize, &text);
}

// Both halves joined by a zero byte: ("a", "b") becomes three bytes. The reader cuts at the first
// zero, so `key.first` must not contain one. The payload has to be passed with its size, as a C
// string would end at the zero.
std::string part_payload(const PartKey &key) {
    std::string out = key.first;
    out += '\0';
    out += key.second;
    return out;
}

// Reads back what part_payload wrote. Null, empty data or a missing zero byte gives none. The
// halves are copied, so the key does not depend on the payload's memory.
std::optional<PartKey> part_from_payload(const void *data, int size) {
    if (!data || size <= 0)
        return std::nullopt;
    const std::string_view s(static_cast<const char *>(data), static_cast<std::size_t>(size));
    const std::size_t cut = s.find('\0');
    if (cut == std::string_view::npos)
        return std::nullopt;
    return PartKey{std::string(s.substr(0, cut)), std::string(s.substr(cut + 1))};
}

// The first character tells the two cases apart: "-" stands for no particular card, "+" starts a
// part, followed by a zero byte and the length as text. Part "X1" with 900 becomes "+X1", zero,
// "900". Thanks to the "+", a part named "-" cannot be mistaken for the first case.
std::string flex_payload(const std::optional<FlexCard> &card) {
    if (!card)
        return "-";
    std::string out = "+" + card->part;
    out += '\0';
    out += fmt::format("{}", card->length_mm);
    return out;
}

// The two optionals mean different things: an empty outer one says the data is no flex payload, an
// empty inner one that it is valid but names no particular card. Callers have to test the outer
// one first.
std::optional<std::optional<FlexCard>> flex_from_payload(const void *data, int size) {
    if (!data || size <= 0)
        return std::nullopt;
    const std::string_view s(static_cast<const char *>(data), static_cast<std::size_t>(size));
    if (s == "-")
        return std::optional<FlexCard>{};
    const std::size_t cut = s.find('\0');
    if (s.front() != '+' || cut == std::string_view::npos)
        return std::nullopt;
    // Copied into a string because strtod needs a terminated text, which the payload does not
    // promise.
    const std::string mm(s.substr(cut + 1));
    char *stop = nullptr;
    const double length = std::strtod(mm.c_str(), &stop);
    // Refuses a length without digits as well as infinity and NaN, which strtod would accept.
    if (stop == mm.c_str() || !std::isfinite(length))
        return std::nullopt;
    // The cut counts the "+" too: in "+X1", zero, "900" it is 3, and substr(1, 2) gives "X1".
    return std::optional<FlexCard>(FlexCard{std::string(s.substr(1, cut - 1)), length});
}

// Draws one flex card and handles its click and drag; an empty choice is the card for any flex
// track. A click makes the card the current one and tries to lay track at the marked end at once.
void flex_card(App &ed, const std::optional<FlexChoice> &choice) {
    CanvasState &canvas = ed.canvas_state();
    const std::optional<FlexCard> card = flex_card_of(choice);
    // The longest length belongs to the id, so cards with the same part number and different
    // lengths stay apart.
    const std::string id = choice ? "flex/" + choice->system + "/" + choice->part_no + "/" +
                                        fmt::format("{}", choice->max_len_mm)
                                  : "flex/any";
    // Two empty values compare equal, so the card for any flex track is the selected one while no
    // type is set.
    const bool selected = canvas.flex_card == card;
    const float w = px(kCardWidth), h = px(kPictureHeight);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, px(1)));
    ImGui::PushID(id.c_str());
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("click", ImVec2(w, h));
    const bool hovered = ImGui::IsItemHovered();
    bool dragged = false;
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        dragged = true;
        const std::string payload = flex_payload(card);
        ImGui::SetDragDropPayload(kFlexPayload, payload.data(), payload.size());
        ImGui::EndDragDropSource();
    }
    const ImVec2 m = ImGui::GetIO().MousePos;
    // While dragged, the picture leaves its place in the panel and follows the pointer, centred on
    // it. The foreground list lies above all windows, so no panel covers it.
    if (dragged)
        draw_flex_picture(*ImGui::GetForegroundDrawList(), ImVec2(m.x - w / 2, m.y - h / 2), selected,
                          false);
    else
        draw_flex_picture(*ImGui::GetWindowDrawList(), corner, selected, hovered);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (!dragged)
            ImGui::SetTooltip("%s", i18n::tr("pal-flex-tip").c_str());
    }
    const std::string title = choice ? choice->part_no : i18n::tr("pal-flex-any");
    probe_item(id, title, selected ? "selected" : "", i18n::tr("pal-flex-tip"));
    // Letting go after a drag past the threshold does not count as a click, or a drag ending on
    // its own card would also lay track.
    if (clicked && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) {
        canvas.flex_card = card;
        // Nothing laid (the marked end has gone, or the edit was refused):
        // the Flex tool takes over with its hint.
        if (!ed.place_flex(canvas.marked_end, std::nullopt)) {
            ed.cancel_pending();
            canvas.tool = Tool::Flex;
            ed.core_state().status = i18n::tr("hint-flex");
        }
    }
    {
        style::FontScope semibold(style::Family::Semibold, 12);
        text(id + "/title", title);
    }
    {
        style::FontScope small(style::Family::Proportional, style::kSmall);
        text(id + "/sub", choice ? i18n::tr("pal-flex-max", {{"mm", fmt::format("{}", choice->max_len_mm)}})
                                 : i18n::tr("pal-flex-any-sub"),
             style::theme(context().dark).weak_text);
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
}

// `state` chooses what is drawn: 0 a plain card, 1 a selected one, 2 the track alone without a
// frame, 3 nothing at all. The track is scaled by one factor for both axes and centred by its
// bounding box. A null `def` or one without roads leaves just the frame.
void draw_part_picture(ImDrawList &dl, ImVec2 corner, const tracklib::PartDef *def, float width,
                       float height, std::uint8_t state, bool hovered) {
    if (state == 3)
        return;
    const bool dark = context().dark;
    const ImGuiStyle &st = ImGui::GetStyle();
    const ImVec2 far(corner.x + width, corner.y + height);
    if (state <= 1) {
        const bool selected = state == 1;
        const ImU32 fill = selected ? ImGui::GetColorU32(dark ? premultiplied(36, 54, 90, 153)
                                                              : premultiplied(88, 108, 147, 153))
                           : hovered ? ImGui::GetColorU32(st.Colors[ImGuiCol_FrameBgHovered])
                                     : ImGui::GetColorU32(st.Colors[ImGuiCol_FrameBg]);
        const ImU32 border = selected ? (dark ? col(96, 150, 250) : col(37, 99, 235))
                                      : ImGui::GetColorU32(st.Colors[ImGuiCol_Border]);
        dl.AddRectFilled(corner, far, fill, px(kCorner));
        dl.AddRect(corner, far, border, px(kCorner), 0, px(1));
    }
    if (!def || def->roads.empty())
        return;
    std::vector<std::vector<Vec2>> roads;
    double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
    for (const tracklib::Road &r : def->roads) {
        std::vector<Vec2> &line = roads.emplace_back();
        for (const Pose &p : tracklib::road_poses(*def, r).first) {
            line.push_back(p.pos);
            x0 = std::min(x0, p.pos.x), x1 = std::max(x1, p.pos.x);
            y0 = std::min(y0, p.pos.y), y1 = std::max(y1, p.pos.y);
        }
    }
    // Still inside out when no road gave a point; the size below would then be meaningless.
    if (x0 > x1)
        return;
    // A straight of 230 mm on a card of 92 by 60 at scale 1 has 76 by 44 inside the insets: min(76
    // / 230, 44 / 20) = 0.33 pixels per mm, so the width decides.
    const double bw = std::max(x1 - x0, kMinBoxMm), bh = std::max(y1 - y0, kMinBoxMm);
    const double iw = width - 2 * px(kInset), ih = height - 2 * px(kInset);
    const double s = std::min(iw / bw, ih / bh);
    const double cx = corner.x + width / 2.0, cy = corner.y + height / 2.0;
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    auto at = [&](Vec2 p) {
        return ImVec2(static_cast<float>(cx + s * (p.x - mx)), static_cast<float>(cy + s * (p.y - my)));
    };
    // The wide pass goes over all roads before the thin one starts, so at a turnout no road's
    // broad stroke hides another's fine line.
    for (const auto &[wide, ink] : {std::pair{5.0f, dark ? col(88, 86, 82) : col(196, 192, 184)},
                                    std::pair{1.6f, dark ? col(205, 208, 214) : col(70, 74, 82)}})
        for (const std::vector<Vec2> &line : roads) {
            std::vector<ImVec2> pts, thinned;
            for (Vec2 p : line)
                pts.push_back(at(p));
            // The road's poses come a millimetre or so apart: at a card's
            // scale most of them lie on the line between their neighbours.
            thin_path(pts, kPictureThin, thinned);
            dl.AddPolyline(thinned.data(), static_cast<int>(thinned.size()), ink, ImDrawFlags_None,
                           px(wide));
        }
    // A buffer gets a dot at the last point of its first road, drawn last so that it lies on top
    // of the lines.
    if (def->kind == tracklib::PartKind::Buffer && !roads.front().empty())
        dl.AddCircleFilled(at(roads.front().back()), px(3.5f), dark ? col(170, 170, 170) : col(90, 90, 90));
}

bool part_picture(const tracklib::PartDef *def, float width, float height, std::uint8_t state) {
    // Read before Dummy, which moves the cursor on; the picture goes into the space Dummy
    // reserves.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    draw_part_picture(*ImGui::GetWindowDrawList(), corner, def, width, height, state, hovered);
    return hovered;
}

// Draws one part's tile and carries out what the pointer does to it. Hover and drag are only noted
// in the palette state, while a click places the part at once. `owned` above zero adds a badge;
// `id` has to be unique in the frame, which is why tile_row builds it with the list's name.
void part_tile(App &ed, const PaletteItem &item, std::string_view id, bool selected,
               std::uint32_t owned) {
    const PartKey key{item.system, item.part_no};
    const bool dark = context().dark;
    const float w = px(kCardWidth), h = px(kPictureHeight);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, px(1)));
    // Copied because a string_view need not end in a zero, as c_str() does.
    ImGui::PushID(std::string(id).c_str());

    // 1.–2. The picture: drag source and click area in one.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("click", ImVec2(w, h));
    const bool hovered = ImGui::IsItemHovered();
    const std::string tip = part_name_text(item.description) + "\n" + i18n::tr("pal-tile-tip");
    bool dragged = false;
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        dragged = true;
        const std::string payload = part_payload(key);
        ImGui::SetDragDropPayload(kPartPayload, payload.data(), payload.size());
        ImGui::EndDragDropSource();
    }
    if (dragged) {
        // palette_panel clears this at the start of each frame, so it is set only while a tile is
        // being dragged.
        ed.palette_state().palette_drag = key;
        // Over the panels and the plan, its middle at the pointer.
        const ImVec2 m = ImGui::GetIO().MousePos;
        // The copy at the pointer has no card frame, and with `drop_ghost_large` set it is not
        // drawn at all.
        draw_part_picture(*ImGui::GetForegroundDrawList(), ImVec2(m.x - w / 2, m.y - h / 2),
                          item.definition, w, h, ed.canvas_state().drop_ghost_large ? 3 : 2,
                          false);
    } else {
        // A card scrolled out of the list's view is clipped away whole; its
        // shapes would still be sent to the renderer.
        if (ImGui::IsItemVisible())
            draw_part_picture(*ImGui::GetWindowDrawList(), corner, item.definition, w, h,
                              selected ? 1 : 0, hovered);
        if (hovered)
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    if (hovered && !dragged)
        ImGui::SetTooltip("%s", tip.c_str());
    probe_item(id, item.part_no, dragged ? "dragged" : selected ? "selected" : "", tip);
    if (hovered) {
        ed.palette_state().palette_hover = key;
        // Takes the keyboard only from the search field; any other active item keeps it. An id of
        // 0 means no field has been drawn yet.
        if (g_search_id != 0 && ImGui::GetActiveID() == g_search_id)
            ImGui::ClearActiveID();
    }
    if (clicked && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) {
        // A tool that does not pick gives way to Select, and what it had pending is dropped before
        // the part is added; a picking tool stays as it is.
        if (!tool_spec(ed.canvas_state().tool).picks) {
            ed.cancel_pending();
            ed.canvas_state().tool = Tool::Select;
        }
        // Every tile with this key is marked from now on, in the recent list as well as in the
        // main one, since tile_row compares the key alone.
        ed.palette_state().palette_part = key;
        tools::add_part(ed, item.system, item.part_no, std::nullopt, std::nullopt);
    }

    // 3.–5. Number, subtitle, owned badge.
    {
        style::FontScope semibold(style::Family::Semibold, 12);
        const std::optional<ImVec4> accent =
            selected ? std::optional(dark ? rgb(96, 150, 250) : rgb(37, 99, 235)) : std::nullopt;
        text(std::string(id) + "/no", item.part_no, accent);
    }
    {
        style::FontScope small(style::Family::Proportional, style::kSmall);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
        // Without a definition there is nothing to make a subtitle from, so the description's name
        // stands in.
        text(std::string(id) + "/sub",
             item.definition ? tile_subtitle(*item.definition, item.description)
                             : part_name_text(item.description),
             style::theme(dark).weak_text);
        ImGui::PopTextWrapPos();
        if (owned > 0)
            text(std::string(id) + "/owned", i18n::tr("pal-owned", {{"n", owned}}), rgb(22, 150, 80));
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
}

// Sets all its items side by side without looking at the width, so the caller must pass no more
// than one row holds; tile_grid cuts them to fit.
void tile_row(App &ed, std::span<const PaletteItem> items, std::string_view list) {
    bool first = true;
    for (const PaletteItem &item : items) {
        if (!first)
            ImGui::SameLine(0, px(kCardGap));
        first = false;
        const PartKey key{item.system, item.part_no};
        const std::string id = tile_key(list, key);
        ImGui::BeginGroup();
        part_tile(ed, item, id, ed.palette_state().palette_part == key,
                  ed.core_state().inventory.get(item.system, item.part_no).first);
        ImGui::EndGroup();
    }
}

// Lists the library's systems by group with a tick for those on the bar. Ticking a box adds the
// system at once, unticking only reports it in `removal`, so that the caller can take it off after
// the drawing that still uses `bar`.
void add_system_menu(Editor &ed, std::span<const std::string> bar, std::string &chosen,
                     std::optional<std::string> &removal) {
    text("pal-add-system-title", i18n::tr("pal-add-system"), style::theme(context().dark).weak_text);
    auto on_bar = [&](const std::string &name) {
        return std::find(bar.begin(), bar.end(), name) != bar.end();
    };
    for (const SystemGroup &group : system_groups(ed.edit_session().library())) {
        const auto n = std::count_if(group.systems.begin(), group.systems.end(),
                                     [&](const auto *s) { return on_bar(s->system); });
        const std::string title = n > 0 ? group.label + "  (" + std::to_string(n) + ")" : group.label;
        // The id comes from the group's key and not from the title, whose count changes as boxes
        // are ticked.
        const bool open = ImGui::BeginMenu(label(title, "group/" + group.key).c_str());
        probe_item("group/" + group.key, title, open ? "open" : "");
        if (!open)
            continue;
        for (const tracklib::SystemFile *s : group.systems) {
            bool ticked = on_bar(s->system);
            const bool was = ticked;
            // The last system left cannot be unticked, so the menu never empties the bar.
            ImGui::BeginDisabled(ticked && bar.size() <= 1);
            checkbox(tracklib::display_system_name(s->system), "add-system/" + s->system, ticked);
            ImGui::EndDisabled();
            // The box is compared with its value before the call, so only a real change adds or
            // removes something.
            if (ticked && !was)
                add_bar_system(ed, bar, s->system, chosen);
            else if (!ticked && was)
                removal = s->system;
        }
        ImGui::EndMenu();
    }
}

// Draws a tab for each system on the bar and the "+" button behind them. `chosen` changes directly
// on a click, whereas a removal is only passed out, because `bar` is still being walked here.
void system_bar(Editor &ed, std::span<const std::string> bar, std::string &chosen,
                std::optional<std::string> &removal) {
    bool first = true;
    for (const std::string &system : bar) {
        const std::string name = tracklib::display_system_name(system);
        const std::string key = "system/" + system;
        {
            style::FontScope semibold(style::Family::Semibold, style::kBody);
            const float w = ImGui::CalcTextSize(name.c_str()).x;
            flow(w + 2 * ImGui::GetStyle().FramePadding.x, first);
            first = false;
            if (selectable(name, key, system == chosen, i18n::tr("pal-system-tip"), ImVec2(w, 0)))
                chosen = system;
        }
        // The tab's context menu: taking the system off the bar.
        if (ImGui::BeginPopupContextItem(("###menu-" + key).c_str())) {
            ImGui::BeginDisabled(bar.size() <= 1);
            if (button(i18n::tr("pal-remove-system"), "pal-remove-system")) {
                removal = system;
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndDisabled();
            ImGui::EndPopup();
        }
    }
    // The "+" button with the menu of all systems.
    const std::string plus = style::icon(0xE3D4);
    // The icon button is taken to be about as wide as a frame is high, since it has not been drawn
    // yet.
    flow(ImGui::GetFrameHeight(), first);
    {
        style::FontScope icons(style::Family::Icons, 14);
        if (ImGui::Button(label(plus, "pal-add-system").c_str()))
            ImGui::OpenPopup("###pal-add-system-menu");
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr("pal-add-system").c_str());
    probe_item("pal-add-system", i18n::tr("pal-add-system"));
    // Opening and showing must happen at the same level of the id stack, or the name would give
    // two different ids.
    if (ImGui::BeginPopup("###pal-add-system-menu")) {
        add_system_menu(ed, bar, chosen, removal);
        ImGui::EndPopup();
    }
}

bool palette_shown(App &ed) {
    return !ed.run_state().run_mode;
}

void save_combination_window(App &ed) {
    combo_save_window(ed);
}

// Lays out the whole panel for one frame. Without a search the tab decides between the track list
// and the other two views; a search leaves the tabs out and goes to the track list whatever tab
// was chosen.
void palette_panel(App &ed) {
    ed.palette_state().palette_hover.reset();
    ed.palette_state().palette_drag.reset();
    BarSystems bar = bar_systems_and_choice(ed, ui::context().canvas->plan_facts.systems(ed));
    ImGui::Dummy(ImVec2(0, px(6)));
    search_row(ed);
    ImGui::Dummy(ImVec2(0, px(2)));
    // Blanks alone do not count as a search.
    const bool searching = !trim_unicode(ed.palette_state().palette_search).empty();
    if (!searching && !tab_row(ed)) {
        if (ed.palette_state().palette_tab == PaletteTab::Bridges)
            bridges::kit_list(ed, {});
        if (ed.palette_state().palette_tab == PaletteTab::Buildings) {
            buildings::group_chooser(ed.palette_state());
            ImGui::Separator();
            // A child of its own scrolls the kits while the search field, tabs and group chooser
            // stay in place.
            ImGui::BeginChild("buildings-body", ImVec2(0, 0), false);
            buildings::kit_list(
                ed, {}, [&](const buildings::KitKey &kit) { buildings::place_new(ed, kit); },
                [&] {
                    if (buildings::own_models_button())
                        open_window(ed, WindowId::OwnModels);
                });
            ImGui::EndChild();
        }
        return;
    }
    std::optional<std::string> removal;
    system_bar(ed, bar.systems, bar.chosen, removal);
    // Only now is nobody walking the bar any more. After a removal the systems are read again,
    // because `bar.systems` would still hold the one taken off, and the search below would look in
    // it.
    carry_out_removal(ed, bar.systems, removal, bar.chosen);
    if (removal)
        bar.systems = ed.layout_systems();
    // Stored after the bar and the removal, since body and flex_section take the system from here.
    ed.palette_state().palette_system = bar.chosen;
    if (!searching)
        category_chips(ed, bar.chosen);
    checkbox(i18n::tr("pal-used-only"), "pal-used-only", ed.palette_state().palette_used_only);
    ImGui::Separator();
    const std::vector<std::string> words = search_words(ed.palette_state().palette_search);
    const std::set<std::string> &plan_parts = ui::context().canvas->plan_facts.part_numbers(ed);
    // A search covers all systems on the bar, otherwise only the chosen one. That case is a span
    // of one over `bar.chosen` itself, so `bar` has to live until the call returns.
    std::vector<PaletteItem> items = palette_items(
        ed.palette_index, ed.edit_session().library(), searching, words,
        ed.palette_state().palette_category, ed.palette_state().palette_used_only, plan_parts,
        searching ? std::span<const std::string>(bar.systems)
                  : std::span<const std::string>(&bar.chosen, 1));
    // Needed by body, which builds its headings from runs of equal categories.
    sort_by_category(items);
    const std::vector<UnlistedPart> transfer_tables =
        searching ? transfer_tables_found(ed.palette_index, ed.edit_session().library(), words)
                  : std::vector<UnlistedPart>{};
    // The list scrolls on its own below the fixed rows, and card_columns measures the width inside
    // this child.
    ImGui::BeginChild("palette-body", ImVec2(0, 0), false);
    body(ed, searching, items, transfer_tables);
    ImGui::EndChild();
}

} // namespace cv::gui::ui
