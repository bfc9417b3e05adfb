/*
 * Draws combinations as cards in the palette and turns clicks on them into calls on the editor. A
 * card only reports what was clicked; the section acts on it once all cards are drawn. Questions
 * that last longer than a frame live in the palette state: a chosen Delete is parked there and
 * asked again each frame until an answer comes. The save window takes the typed name out of that
 * state and puts it back while it stays open.
 */
#include "ui/palette/combo_ui.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "cv/base/text.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/palette/palette.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ui {

namespace {

// Card geometry, points; the same shape as the part tiles and flex cards.
constexpr float kCardWidth = 92, kPictureHeight = 60, kCorner = 8, kCardGap = 6;
// A straight track has no height, so this floor keeps the divisor above zero. At scale 1 a line of
// 100 by 0 mm gets min(76 / 100, 44 / 20) = 0.76 pixels per mm.
constexpr double kMinBoxMm = 20;
constexpr double kDrawWidth = 76, kDrawHeight = 44; // the picture less 8 points each side

float px(float points) {
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

ImU32 col(int r, int g, int b) {
    return ImGui::GetColorU32(rgb(r, g, b));
}

void draw_combo_picture(ImDrawList &dl, ImVec2 corner, const std::vector<std::vector<Vec2>> &lines,
                        bool hovered) {
    const bool dark = context().dark;
    const ImGuiStyle &st = ImGui::GetStyle();
    const float w = px(kCardWidth), h = px(kPictureHeight);
    const ImVec2 far(corner.x + w, corner.y + h);
    dl.AddRectFilled(corner, far,
                     ImGui::GetColorU32(st.Colors[hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg]),
                     px(kCorner));
    dl.AddRect(corner, far, ImGui::GetColorU32(st.Colors[ImGuiCol_Border]), px(kCorner), 0, px(1));
    // The box starts inside out, so the first point sets all four sides; without points x0 stays
    // above x1 and only the empty frame is drawn.
    double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
    for (const auto &line : lines)
        for (Vec2 p : line) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
    if (x0 > x1)
        return;
    const double s = std::min(px(kDrawWidth) / std::max(x1 - x0, kMinBoxMm),
                              px(kDrawHeight) / std::max(y1 - y0, kMinBoxMm));
    const double cx = corner.x + w / 2.0, cy = corner.y + h / 2.0;
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    std::vector<ImVec2> pts;
    // All lines are drawn wide first and thin afterwards, so where two tracks cross, the broad
    // stroke of one does not cover the fine stroke of the other.
    for (const auto &[wide, ink] : {std::pair{4.0f, dark ? col(0x58, 0x56, 0x52) : col(0xC4, 0xC0, 0xB8)},
                                    std::pair{1.4f, dark ? col(0xCD, 0xD0, 0xD6) : col(0x46, 0x4A, 0x52)}})
        for (const auto &line : lines) {
            pts.clear();
            for (Vec2 p : line)
                pts.emplace_back(static_cast<float>(cx + s * (p.x - mx)), static_cast<float>(cy + s * (p.y - my)));
            dl.AddPolyline(pts.data(), static_cast<int>(pts.size()), ink, ImDrawFlags_None, px(wide));
        }
}

void delete_question(Editor &ed) {
    PaletteState &palette = ed.palette_state();
    if (!palette.combo_delete_ask)
        return;
    // No answer means the dialog is still open; the question stays parked and is drawn again next
    // frame.
    const std::optional<bool> answer = confirm_dialog(
        "combo-delete-ask",
        i18n::tr("combo-delete-ask-title", {{"name", palette.combo_delete_ask->name}}),
        i18n::tr("combo-delete-ask"), i18n::tr("act-delete"));
    if (!answer)
        return;
    // Taken out and cleared before the deletion, so yes and no both end the question, and
    // `ask.file` outlives the reset.
    const ComboDeleteAsk ask = std::move(*palette.combo_delete_ask);
    palette.combo_delete_ask.reset();
    if (*answer)
        delete_saved_combo(ed, ask.file);
}

} // namespace

ComboCardAction combo_card(Editor &ed, const ComboEntry &entry, std::size_t index) {
    ComboCardAction out;
    const std::string id = fmt::format("combo/{}", index);
    const bool saved = entry.kind == ComboKind::saved;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, px(1)));
    // Cards share the inner ids "click" and "###combo-menu"; the pushed id with the card's index
    // keeps them apart.
    ImGui::PushID(id.c_str());
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    out.clicked = ImGui::InvisibleButton("click", ImVec2(px(kCardWidth), px(kPictureHeight)));
    const bool hovered = ImGui::IsItemHovered();
    draw_combo_picture(*ImGui::GetWindowDrawList(), corner,
                       combo_lines(ed.edit_session().library(), entry.combination), hovered);
    const std::string tip = i18n::tr(saved ? "combo-tip" : "combo-tip-builtin");
    const std::string title = combo_title(entry);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", tip.c_str());
    }
    probe_item(id, title, saved ? "saved" : "", tip);
    // The menu belongs to the last item, the picture's button, so it has to come before the title
    // text.
    if (saved && ImGui::BeginPopupContextItem("###combo-menu")) {
        if (button(i18n::tr("act-delete"), id + "/delete")) {
            out.delete_chosen = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    {
        style::FontScope semibold(style::Family::Semibold, 12);
        // Wrapped at the card's width, so a long name grows downwards and does not push the next
        // card aside.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + px(kCardWidth));
        text(id + "/title", title);
        ImGui::PopTextWrapPos();
    }
    {
        style::FontScope small(style::Family::Proportional, style::kSmall);
        text(id + "/sub", i18n::tr("combo-pieces", {{"n", entry.combination.pieces.size()}}),
             style::theme(context().dark).weak_text);
    }
    ImGui::PopID();
    ImGui::PopStyleVar();
    return out;
}

void combo_section(Editor &ed) {
    const std::vector<const ComboEntry *> list = combo_list(ed);
    if (!list.empty()) {
        ImGui::Dummy(ImVec2(0, px(6)));
        {
            style::FontScope semibold(style::Family::Semibold, style::kBody);
            text("combo-title", i18n::tr("combo-title"), style::theme(context().dark).weak_text);
        }
        const std::size_t columns = card_columns();
        // Only noted here and acted on after the loop, so nothing is placed or put up for deletion
        // while cards are still being drawn from the list.
        std::optional<std::size_t> clicked, to_delete;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i % columns != 0)
                ImGui::SameLine(0, px(kCardGap));
            // The group makes picture and text count as one item, which SameLine needs to set the
            // next card beside the whole.
            ImGui::BeginGroup();
            const ComboCardAction act = combo_card(ed, *list[i], i);
            ImGui::EndGroup();
            if (act.clicked)
                clicked = i;
            if (act.delete_chosen)
                to_delete = i;
        }
        // The list points into the palette record's lists, which placing leaves alone.
        if (clicked)
            place_combo(ed, *list[*clicked]);
        if (to_delete && list[*to_delete]->file)
            ed.palette_state().combo_delete_ask =
                ComboDeleteAsk{list[*to_delete]->combination.name, *list[*to_delete]->file};
    }
    // Outside the test for an empty list, so a pending question is still drawn when there are no
    // cards.
    delete_question(ed);
}

void combo_save_window(Editor &ed) {
    PaletteState &palette = ed.palette_state();
    // Taken out of the state here and put back at the end only while the window stays open; save,
    // cancel and the title bar's close button thus all leave it empty.
    std::optional<std::string> taken = std::exchange(palette.combo_save_name, std::nullopt);
    if (!taken)
        return;
    std::string &name = *taken;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    bool open = true;
    bool closed = false;
    const std::string window_name = label(i18n::tr("combo-save"), "combo-save");
    ui::place_window(window_name.c_str(),
                     ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
                     ImVec2(0.5f, 0.5f));
    if (ImGui::Begin(window_name.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        text("combo-save-text", i18n::tr("combo-save-text"));
        // Typing goes to the name at once; a button being pressed keeps
        // the pointer's hold, or its click would never land.
        if (!ImGui::IsAnyItemActive())
            ImGui::SetKeyboardFocusHere();
        const bool enter = text_input("combo-name", i18n::tr("combo-name-hint"), name,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
        const bool can_save = !trim_unicode(name).empty();
        ImGui::BeginDisabled(!can_save);
        const bool save = button(i18n::tr("combo-save-button"), "combo-save-button");
        ImGui::EndDisabled();
        ImGui::SameLine();
        const bool cancel = button(i18n::tr("act-cancel"), "combo-save-cancel");
        // Enter in the field is not held back by the disabled button, so the test for a name of
        // more than blanks is repeated here.
        if ((save || enter) && can_save) {
            save_combo(ed, name);
            closed = true;
        } else if (cancel) {
            closed = true;
        }
    }
    ImGui::End();
    if (open && !closed)
        palette.combo_save_name = std::move(name);
}

} // namespace cv::gui::ui
