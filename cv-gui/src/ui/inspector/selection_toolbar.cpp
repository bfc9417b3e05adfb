#include "ui/inspector/selection_toolbar.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "ui/core/menu_bar.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::inspector {

namespace {

float px(float points) {
    const float s = style::fonts().scale;
    return points * (s > 0 ? s : 1.0f);
}

style::TipEntry tip_of(const inspect::BarButton &b) {
    return style::TipEntry{.title = b.label, .description = b.tip, .action = b.action};
}

// The title cell, a fixed 110 × 24.
void title_cell(std::string_view title) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(px(110), px(24));
    ImGui::Dummy(size);
    const float line = ImGui::GetTextLineHeight();
    ImGui::GetWindowDrawList()->PushClipRect(at, ImVec2(at.x + size.x, at.y + size.y), true);
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, at.y + (size.y - line) / 2),
                                        ImGui::GetColorU32(ImGuiCol_Text), title.data(),
                                        title.data() + title.size());
    ImGui::GetWindowDrawList()->PopClipRect();
    ui::probe_item("bar-title", title);
}

void separator() {
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
}

} // namespace

void toolbar_tooltip(const inspect::BarButton &button, std::optional<std::string_view> reason) {
    ImGui::BeginTooltip();
    style::tip_card(tip_of(button), reason);
    ImGui::EndTooltip();
}

void selection_toolbar(App &app, const inspect::BarFacts &facts) {
    title_cell(inspect::bar_title(app, facts));
    separator();
    const auto buttons = inspect::bar_buttons(app, facts);
    bool first = true;
    for (const inspect::BarButton &b : buttons) {
        if (b.separator_before)
            separator();
        else if (!first)
            ImGui::SameLine();
        first = false;
        std::optional<std::string_view> reason;
        if (b.reason)
            reason = *b.reason;
        if (b.command == inspect::BarCommand::Parallel) {
            // Laid beside the first selected edge; its menu does the rest.
            std::optional<std::string> track;
            if (!facts.edges.empty())
                track = facts.edges.front();
            ui::parallel_track_button(!b.reason, {}, app, track);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                toolbar_tooltip(b, reason);
            continue;
        }
        if (style::bar_button(b.key, style::icon(b.icon), reason, tip_of(b)))
            inspect::press_bar_button(app, facts, b.command);
    }
}

} // namespace cv::gui::inspector
