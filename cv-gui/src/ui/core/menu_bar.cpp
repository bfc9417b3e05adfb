/*
 * Draws menus from entry data and reports clicks through an optional command, so drawing a menu
 * does not itself run anything. `menu_bar` walks the menus, `draw_menu_entries` recurses into
 * submenus with the same `chosen`, and the command runs once at the end. The undo and redo buttons
 * work differently and act inside their own loop. Most widgets here take their ImGui identity from
 * a key, not from the translated text, and the menu ones are also logged to the probe under it.
 */
#include "ui/core/menu_bar.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/canvas/context_menu.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ui {

namespace {

constexpr char32_t kIconRedo = 0xE036, kIconUndo = 0xE038, kIconRows = 0xE5A2;

// The state string for the probe: a disabled, ticked entry gives "disabled,checked", while an
// unticked box and an entry without a box both add nothing.
std::string flags(bool enabled, std::optional<bool> checked) {
    std::string s = enabled ? "" : "disabled";
    if (checked && *checked)
        s += s.empty() ? "checked" : ",checked";
    return s;
}

// A menu that keeps a margin of 6 points (the menu bar's own padding is
// in force while it opens).
bool begin_menu(std::string_view title, std::string_view key, bool enabled) {
    // A scale of zero counts as 1, so the margin does not collapse to nothing.
    const float margin = 6 * (style::fonts().scale > 0 ? style::fonts().scale : 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
    const bool open = ImGui::BeginMenu(label(title, key).c_str(), enabled);
    // Popped whether or not the menu opened, and before its entries are drawn. The popup has taken
    // its padding by then, and only an open menu gets an EndMenu from the caller.
    ImGui::PopStyleVar();
    probe_item(key, title, open ? (enabled ? "open" : "open,disabled") : flags(enabled, {}));
    return open;
}

void draw_item(const MenuEntry &e, std::optional<MenuCommand> &chosen) {
    const std::string keys = menu_key_text(e);
    bool clicked = false;
    if (e.checked) {
        // The box shows the state; only the command changes it.
        bool shown = *e.checked;
        const std::string text = keys.empty() ? e.label : e.label + "  " + keys;
        ImGui::BeginDisabled(!e.enabled);
        clicked = ImGui::Checkbox(label(text, e.key).c_str(), &shown);
        ImGui::EndDisabled();
        // A checkbox, unlike MenuItem, leaves the popup open when clicked, so it is closed by
        // hand.
        if (clicked)
            ImGui::CloseCurrentPopup();
        probe_item(e.key, text, flags(e.enabled, e.checked), e.tooltip.value_or(""));
    } else {
        clicked = ImGui::MenuItem(label(e.label, e.key).c_str(), keys.empty() ? nullptr : keys.c_str(),
                                  false, e.enabled);
        probe_item(e.key, e.label, flags(e.enabled, {}), e.tooltip.value_or(""));
    }
    if (e.tooltip && e.enabled && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", e.tooltip->c_str());
    if (clicked && e.enabled)
        chosen = e.command;
}

} // namespace

void draw_menu_entries(std::span<const MenuEntry> entries, std::optional<MenuCommand> &chosen) {
    for (const MenuEntry &e : entries) {
        switch (e.kind) {
        case MenuEntry::Kind::Item:
            draw_item(e, chosen);
            break;
        case MenuEntry::Kind::Submenu:
            // A submenu without entries is shown disabled instead of opening as an empty box.
            if (begin_menu(e.label, e.key, e.enabled && !e.entries.empty())) {
                draw_menu_entries(e.entries, chosen);
                ImGui::EndMenu();
            }
            break;
        case MenuEntry::Kind::Separator:
            ImGui::Separator();
            break;
        case MenuEntry::Kind::Label:
            text(e.key, e.label, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            break;
        }
    }
}

void menu_bar(App &ed) {
    std::optional<MenuCommand> chosen;
    for (const Menu &m : main_menu(ed)) {
        if (!begin_menu(m.title, m.key, true))
            continue;
        draw_menu_entries(m.entries, chosen);
        ImGui::EndMenu();
    }
    // Waiting until the loop is over keeps a command from changing the app while menus built from
    // it are still being drawn.
    if (chosen)
        ed.menu_command(*chosen);
}

void mode_switch(std::span<const ModeEntry> entries, bool &mode, bool dark) {
    // The entries in a rounded frame drawn behind them.
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // The frame's size is known only after the entries are laid out, yet it must lie beneath them.
    // The entries go to channel 1, the frame later to channel 0, and the merge puts channel 0
    // first.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    constexpr float pad = 2;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(start.x + pad, start.y + pad));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    bool first = true;
    for (const ModeEntry &e : entries) {
        if (!first)
            ImGui::SameLine();
        first = false;
        // A click changes `mode` at once, so entries later in the loop already compare with the
        // new value.
        if (icon_button(e.key, style::icon(e.icon), e.label, mode == e.value))
            mode = e.value;
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // After EndGroup the last item is the whole group. With a pad of 2, a group of 60 by 24 gets a
    // frame of 64 by 28, whose corner is the original cursor position.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(ImVec2(a.x - pad, a.y - pad), ImVec2(b.x + pad, b.y + pad),
                      ImGui::ColorConvertFloat4ToU32(style::theme(dark).mode_frame), 8.0f);
    dl->ChannelsMerge();
}

void history_buttons(App &ed) {
    struct Button {
        const char *key;
        char32_t icon;
        const char *named;
        std::vector<std::string> labels;
        bool redo;
    };
    // The labels are copied before either button is drawn, so a redo clicked in the first pass
    // does not alter what the undo button shows in this frame.
    const Button buttons[] = {
        {"hist-redo", kIconRedo, "menu-redo-named", ed.session.redo_labels(), true},
        {"hist-undo", kIconUndo, "menu-undo-named", ed.session.undo_labels(), false},
    };
    // Right to left: each button goes left of the one before.
    const float right = ImGui::GetContentRegionMax().x + ImGui::GetWindowPos().x;
    // `x` is the left edge of what is already placed. With a right edge of 800, widths of 30 and a
    // spacing of 8, redo starts at 770 and undo at 732.
    float x = right;
    const float y = ImGui::GetCursorScreenPos().y;
    for (const Button &b : buttons) {
        const bool enabled = !b.labels.empty();
        const std::string tip =
            enabled ? i18n::tr(b.named, {{"what", b.labels.back()}}) : std::string();
        const style::RichText face = style::icon_text(style::icon(b.icon), style::kBarIcon);
        float w = 0;
        {
            // The width must be measured in the icon's own font and size, or the button would miss
            // its place. The inner scope restores the font before the button is drawn.
            style::FontScope font(face.family, face.size);
            w = ImGui::CalcTextSize(face.text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
        }
        x -= w;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        const bool clicked = style::labelled_button(b.key, face, enabled, tip);
        ImGui::SameLine(); // the toolbar's row goes on; it ends the line itself
        x -= ImGui::GetStyle().ItemSpacing.x;
        if (enabled && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", tip.c_str());
        if (clicked)
            (void)(b.redo ? ed.redo() : ed.undo());
    }
}

void parallel_track_button(bool enabled, std::string_view tip, App &ed,
                           const std::vector<std::string> &track) {
    const char *popup = "parallel-track-menu";
    const style::RichText face = style::icon_text(style::icon(kIconRows), style::kBarIcon);
    // As tall as the selection bar's other buttons, which fill its row.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0));
    const bool clicked =
        style::labelled_button("sel-parallel", face, enabled, i18n::tr("insp-parallel"), 26, 24);
    ImGui::PopStyleVar();
    if (clicked)
        ImGui::OpenPopup(popup);
    // The tip also has to show on a disabled button, which ImGui does not count as hovered by
    // default. The precision in the format is needed because a string_view need not end in a null
    // character.
    if (!tip.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
    // This runs in every frame, not just after a click, since an open popup has to be submitted
    // again each time. Opening and beginning it at the same ID level makes both calls mean the
    // same popup.
    if (ImGui::BeginPopup(popup)) {
        parallel_track_menu(track, ed);
        ImGui::EndPopup();
    }
}

// Call this only between BeginPopup and EndPopup, because the empty case closes whichever popup is
// current.
void parallel_track_menu(const std::vector<std::string> &track, App &ed) {
    text("insp-parallel", i18n::tr("insp-parallel"),
         ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // Leaving here also guards `track.front()` below, which needs at least one edge.
    if (track.empty()) {
        ImGui::CloseCurrentPopup();
        return;
    }
    parallel_menu(ed, track.front(), std::nullopt, track);
}

} // namespace cv::gui::ui
