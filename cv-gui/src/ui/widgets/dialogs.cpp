/*
 * Draws the contents of small dialogs and menus inside a window or popup that the caller has
 * already begun. Nothing here changes the layout: a click is turned into an edit command and
 * returned, and a frame without one returns an empty optional. Labels come from the translation
 * lookup, while the widget keys stay fixed.
 */
#include "ui/widgets/dialogs.hpp"

#include <array>

#include <imgui.h>

#include "app/core/texts.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ui {

namespace {

// The scale is 0 until the fonts are baked; 1 then stands in, so that sizes do not collapse to
// nothing.
float px(float points) {
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

} // namespace

bool info_dialog_body(std::string_view title, std::string_view message) {
    // An item without height that only holds an auto-sized window open to this width.
    ImGui::Dummy(ImVec2(px(440), 0));
    {
        style::FontScope semibold(style::Family::Semibold, style::kBody);
        text("info-title", title);
    }
    ImGui::Dummy(ImVec2(0, px(4) - ImGui::GetStyle().ItemSpacing.y));
    text_wrapped("info-message", message);
    ImGui::Dummy(ImVec2(0, px(8) - ImGui::GetStyle().ItemSpacing.y));
    const bool ok = button(i18n::tr("act-ok"), "act-ok");
    return ok || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

std::optional<edit::EditCommand> track_class_buttons(std::optional<TrackClass> current,
                                                     std::span<const std::string> edges) {
    constexpr std::array<std::pair<TrackClass, std::string_view>, 6> classes{{
        {TrackClass::main, "class-main"},
        {TrackClass::branch, "class-branch"},
        {TrackClass::station, "class-station"},
        {TrackClass::siding, "class-siding"},
        {TrackClass::hidden, "class-hidden"},
        {TrackClass::tram, "class-tram"},
    }};
    std::optional<edit::EditCommand> out;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const auto &[value, key] = classes[i];
        const std::string t = i18n::tr(key);
        if (i > 0)
            ImGui::SameLine();
        // The explicit size keeps a button as wide as its text; a Selectable of width 0 would take
        // the rest of the row. With no current class the comparison is false for all six.
        if (selectable(t, key, current == value, {}, ImGui::CalcTextSize(t.c_str())))
            out = edit::SetTrackClass{std::vector<std::string>(edges.begin(), edges.end()), value};
    }
    return out;
}

std::optional<edit::EditCommand> bridge_kit_menu(const Bridge &bridge) {
    std::optional<edit::EditCommand> out;
    std::size_t n = 0;
    for (const auto &[maker, kit] : edit::bridges::bridge_kits()) {
        const bool current = bridge.kit.maker == maker && bridge.kit.part_no == kit->part_no;
        const std::string t = maker + " " + kit->part_no + " " + kit_name_text(*kit);
        // The counter advances for the current kit too, so a key follows the kit's position in the
        // library: "bridge-kit-0", "bridge-kit-1" and so on.
        if (selectable(t, "bridge-kit-" + std::to_string(n++), current) && !current) {
            // The command carries a whole bridge, so a copy is changed and the caller's stays as
            // it was.
            Bridge b = bridge;
            b.kit = KitRef{maker, kit->part_no};
            out = edit::PlaceBridge{std::move(b)};
        }
    }
    return out;
}

} // namespace cv::gui::ui
