#include "ui/inspector/selection_toolbar.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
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

// The width a button of the strip takes: its glyph at the bar's size, at
// least 26 points.
float button_width(const inspect::BarButton &b) {
    const std::string glyph = style::icon(b.icon ? b.icon : 0xE5A2);
    style::FontScope icons(style::Family::Icons, style::kBarIcon);
    return std::max(px(26), ImGui::CalcTextSize(glyph.c_str()).x +
                                2 * ImGui::GetStyle().FramePadding.x);
}

// Places the next button beside the last one, after a "|" when it starts a
// group, or at the start of a new row when it would run past the strip's
// right edge (a row starts without its "|").
// True when it started a new row.
bool next_place(const inspect::BarButton &b, float right) {
    ImGui::SameLine();
    const float bar = b.separator_before
                          ? ImGui::CalcTextSize("|").x + 2 * ImGui::GetStyle().ItemSpacing.x
                          : 0;
    if (ImGui::GetCursorScreenPos().x + bar + button_width(b) > right + 0.5f) {
        ImGui::NewLine();
        return true;
    }
    if (b.separator_before) {
        ImGui::TextDisabled("|");
        ImGui::SameLine();
    }
    return false;
}

} // namespace

void toolbar_tooltip(const inspect::BarButton &button, std::optional<std::string_view> reason) {
    ImGui::BeginTooltip();
    style::tip_card(tip_of(button), reason);
    ImGui::EndTooltip();
}

int selection_toolbar(App &ed, const inspect::BarFacts &facts) {
    title_cell(inspect::bar_title(ed, facts));
    separator();
    const auto buttons = inspect::bar_buttons(ed, facts);
    // A narrow window wraps the strip into rows: its panel takes the height.
    // A window that fits its content has no width to wrap at.
    const ImGuiWindow *root = ImGui::GetCurrentWindowRead()->RootWindow;
    const bool fitted = root && (root->Flags & ImGuiWindowFlags_AlwaysAutoResize);
    const float right =
        fitted ? FLT_MAX : ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    int rows = 1;
    bool first = true;
    for (const inspect::BarButton &b : buttons) {
        if (!first && next_place(b, right))
            ++rows;
        first = false;
        std::optional<std::string_view> reason;
        if (b.reason)
            reason = *b.reason;
        if (b.command == inspect::BarCommand::Parallel) {
            // Laid beside the selected track; its menu does the rest.
            ui::parallel_track_button(!b.reason, {}, ed, facts.edges);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                toolbar_tooltip(b, reason);
            continue;
        }
        if (style::bar_button(b.key, style::icon(b.icon), reason, tip_of(b)))
            inspect::press_bar_button(ed, facts, b.command);
    }
    return rows;
}

} // namespace cv::gui::inspector

namespace cv::gui::ui {

SelectionInfo selection_info(const App &ed) {
    SelectionInfo out;
    out.edges.assign(ed.selected_edges.begin(), ed.selected_edges.end());
    out.any = !out.edges.empty();
    out.pieces = ed.selection_facts().bar_pieces;
    out.shape = ed.selection.kind == Selection::Kind::Board ||
                ed.selection.kind == Selection::Kind::Drawing;
    if (!out.any)
        out.need_track = i18n::tr("bar-need-track");
    return out;
}

void selection_bar(App &ed) {
    const SelectionInfo info = selection_info(ed);
    // Rows of the standard height: one, or as many as the buttons took in
    // the last frame when the window is too narrow for them.
    ImGuiStorage *memory = ImGui::GetStateStorage();
    const ImGuiID rows_id = ImGui::GetID("selection-bar-rows");
    const ImGuiID height_id = ImGui::GetID("selection-bar-height");
    const float height = memory->GetInt(rows_id, 1) > 1
                             ? std::max(inspector::px(24), memory->GetFloat(height_id, inspector::px(24)))
                             : inspector::px(24);
    ImGui::BeginChild("selection-bar", ImVec2(0, height), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const int used = inspector::selection_toolbar(ed, inspect::BarFacts{.edges = info.edges,
                                                                         .any = info.any,
                                                                         .pieces = info.pieces,
                                                                         .shape = info.shape,
                                                                         .need_track = info.need_track});
    const float content = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
    ImGui::EndChild();
    memory->SetInt(rows_id, used);
    memory->SetFloat(height_id, content);
    probe_item("selection-bar", std::to_string(info.pieces), info.need_track ? "need-track" : "");
}

} // namespace cv::gui::ui
