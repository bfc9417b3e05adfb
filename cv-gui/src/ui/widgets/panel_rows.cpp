/*
 * Lays out rows whose inner content the caller supplies as a callback, run in place between
 * ImGui's begin and end calls. An empty callback is skipped.
 */
#include "ui/widgets/panel_rows.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "cv/i18n/lookup.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ui {

void bridge_kit_row(const Bridge &bridge, const std::function<void()> &kit_list) {
    text("bridge-kit-label", i18n::tr("bridge-kit"));
    ImGui::SameLine();
    const std::string shown = fmt::format("{} {}", bridge.kit.maker, bridge.kit.part_no);
    const bool open = ImGui::BeginCombo("###bridge-kit", shown.c_str());
    probe_item("bridge-kit", shown, open ? "open" : "");
    if (!open)
        return;
    if (kit_list)
        kit_list();
    ImGui::EndCombo();
}

void start_card_body(const std::function<void()> &content) {
    ImGui::BeginGroup();
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    if (content)
        content();
    const ImVec2 end = ImGui::GetCursorScreenPos();
    // Lays the least size over the content from the same corner. Content of 180 × 90 gives a group
    // of 220 × 120; larger content keeps its own extent.
    ImGui::SetCursorScreenPos(corner);
    ImGui::Dummy(ImVec2(220, 120));
    ImGui::SetCursorScreenPos(end);
    ImGui::EndGroup();
}

} // namespace cv::gui::ui
