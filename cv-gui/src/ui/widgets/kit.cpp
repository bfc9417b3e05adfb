/*
 * Builds the shared buttons, the tip card and the confirmation dialog from ImGui calls and the
 * wrappers of ui/widgets. Sizes given in points go through px, so they follow the scale at which
 * the fonts were baked. The buttons measure their content first, submit one ImGui item of that
 * size, then report it to the probe under the caller's key. The widgets hold no state between
 * frames; whether a popup is open is remembered by ImGui alone.
 */
#include "ui/widgets/kit.hpp"

#include <algorithm>
#include <cfloat>
#include <set>

#include <imgui_internal.h>

#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// Points to pixels at the scale of the fonts' bake.
float px(float points) {
    // Before the first bake the scale is 0, which would shrink every size to nothing, so 1 is
    // used.
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

ImFont *icons_font() {
    // Without a bake there is no icon font; the current font is used so that the pointer is never
    // null for measuring.
    ImFont *f = style::fonts().icons;
    return f ? f : ImGui::GetFont();
}

void hover_tip(const style::TipEntry &tip, std::optional<std::string_view> extra) {
    // ImGui reports no hover for a disabled item unless asked to, and the reason for being
    // unavailable is shown exactly then.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        return;
    ImGui::BeginTooltip();
    style::tip_card(tip, extra);
    ImGui::EndTooltip();
}

} // namespace

namespace style {

void tip_card(const TipEntry &entry, std::optional<std::string_view> extra) {
    const Theme &t = theme(ui::context().dark);
    // Sets the least width of the tooltip, which otherwise shrinks to its text.
    ImGui::Dummy(ImVec2(px(320), 0));
    {
        FontScope semibold(Family::Semibold, kBody);
        ui::text("tip-title", entry.title);
    }
    if (entry.action) {
        if (std::string keys = shortcut_text(*entry.action); !keys.empty()) {
            ImGui::SameLine();
            ui::text("tip-keys", keys, t.weak_text);
        }
    }
    if (!entry.description.empty()) {
        // The wrap position is measured from the window's left edge, not from the text, so the
        // cursor's offset is added to get lines of 320 points.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + px(320));
        ui::text("tip-description", entry.description);
        ImGui::PopTextWrapPos();
    }
    if (extra)
        ui::text("tip-extra", *extra, t.weak_text);
}

bool bar_button(std::string_view key, std::string_view glyph,
                std::optional<std::string_view> unavailable, const TipEntry &tip) {
    const bool enabled = !unavailable.has_value();
    ImGui::BeginDisabled(!enabled);
    bool clicked = false;
    {
        FontScope icons(Family::Icons, kBarIcon);
        const ImVec2 text = ImGui::CalcTextSize(glyph.data(), glyph.data() + glyph.size());
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        // Grows with the glyph but never falls below the minimum. At scale 1 with a frame padding
        // of 10, a glyph 17 wide and 17 high gives 17 + 20 = 37 by 24.
        const ImVec2 size(std::max(px(26), text.x + 2 * pad.x), std::max(px(24), text.y));
        clicked = ImGui::Button(ui::label(glyph, key).c_str(), size);
    }
    ImGui::EndDisabled();
    // Comes after the icon font's scope has closed, so the card's text is not drawn in that font.
    // The last item is still the button.
    hover_tip(tip, unavailable);
    // The probe gets the title, since the glyph itself is a private-use character that says
    // nothing to a reader.
    ui::probe_item(key, tip.title, enabled ? "" : "disabled", tip.description);
    return clicked && enabled;
}

bool labelled_button(std::string_view key, const RichText &content, bool enabled,
                     std::string_view label, float min_w, float min_h) {
    ImGui::BeginDisabled(!enabled);
    bool clicked = false;
    {
        FontScope font(content.family, content.size);
        const ImVec2 text = ImGui::CalcTextSize(content.text.c_str());
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        // Measured inside the font scope, so the size fits the text as it will be drawn. Unlike
        // the bar button, the height includes the vertical padding.
        const ImVec2 size(std::max(px(min_w), text.x + 2 * pad.x),
                          std::max(px(min_h), text.y + 2 * pad.y));
        clicked = ImGui::Button(ui::label(content.text, key).c_str(), size);
    }
    ImGui::EndDisabled();
    ui::probe_item(key, label, enabled ? "" : "disabled");
    return clicked && enabled;
}

} // namespace style

namespace ui {

bool icon_button(std::string_view key, std::string_view glyph, std::string_view text, bool selected,
                 std::string_view tip) {
    ImFont *icons = icons_font();
    const float icon_px = px(16);
    const ImVec2 isz =
        icons->CalcTextSizeA(icon_px, FLT_MAX, 0, glyph.data(), glyph.data() + glyph.size());
    const ImVec2 tsz = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
    const ImVec2 size(isz.x + gap + tsz.x, std::max(isz.y, tsz.y));
    // Taken before the Selectable moves the cursor on; the icon and the text are painted from this
    // corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImU32 col = 0;
    bool clicked = false;
    {
        SelectedLook look(selected);
        // The label is the bare key, so ImGui draws only the background. One label could not mix
        // the two fonts at their own sizes.
        clicked = ImGui::Selectable(("###" + std::string(key)).c_str(), selected, 0, size);
        // Read while the selected look is still pushed, so the painted icon and text get the
        // colour a selected entry has.
        col = ImGui::GetColorU32(ImGuiCol_Text);
    }
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // Both parts are centred on the taller one: an icon 16 high beside text 14 high starts at the
    // top, the text 1 pixel lower. Drawing to the list submits no item, so the hover test and the
    // probe below still see the Selectable.
    dl->AddText(icons, icon_px, ImVec2(at.x, at.y + (size.y - isz.y) / 2), col, glyph.data(),
                glyph.data() + glyph.size());
    dl->AddText(ImVec2(at.x + isz.x + gap, at.y + (size.y - tsz.y) / 2), col, text.data(),
                text.data() + text.size());
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
    probe_item(key, text, selected ? "selected" : "", tip);
    return clicked;
}

std::optional<bool> confirm_dialog(std::string_view id, std::string_view title,
                                   std::string_view message, std::string_view confirm_label) {
    const std::string name = "###" + std::string(id);
    // Opened only when it is not open yet, as the caller comes here every frame. A call after an
    // answer would open it again, so the caller must drop its question once it has one.
    if (!ImGui::IsPopupOpen(name.c_str()))
        ImGui::OpenPopup(name.c_str());
    ImGui::SetNextWindowSizeConstraints(ImVec2(px(360), 0), ImVec2(FLT_MAX, FLT_MAX));
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(name.c_str(), nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize))
        return std::nullopt;
    std::optional<bool> answer;
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        text(std::string(id) + "-title", title);
    }
    ImGui::Dummy(ImVec2(0, px(4) - ImGui::GetStyle().ItemSpacing.y));
    // Wrapped at a reading width: the question grows down, not past the window.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + px(420));
    text(std::string(id) + "-message", message);
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, px(8) - ImGui::GetStyle().ItemSpacing.y));
    // Popped right after the confirm button, so that Cancel keeps the normal text colour.
    ImGui::PushStyleColor(ImGuiCol_Text, style::theme(context().dark).error);
    const bool yes = button(confirm_label, std::string(id) + "-confirm");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    const bool no = button(i18n::tr("act-cancel"), std::string(id) + "-cancel");
    // Escape wins over a click on the confirm button in the same frame.
    if (no || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        answer = false;
    else if (yes)
        answer = true;
    if (answer)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return answer;
}

} // namespace ui

} // namespace cv::gui
