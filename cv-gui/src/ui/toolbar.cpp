/*
 * Lays out the toolbar in one row each frame: the Track and Run switch, then, outside run mode, a
 * button for each tool row that may be shown, and last a notice for developers when the app is not
 * listening. Clicks act on the App at once, so the rest of the row is drawn from the new state.
 */
#include "ui/toolbar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/context.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"
#include "ui/widgets.hpp"

namespace cv::gui {

namespace {

// Track and Run as two selectable labels in a rounded frame; the mode
// clicked, or none.
std::optional<bool> mode_switch(bool run_mode, bool dark) {
    std::optional<bool> chosen;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // The frame belongs behind the buttons, but its size is known only after them. The buttons are
    // therefore drawn into channel 1 and the frame later into channel 0, which the merge puts
    // underneath.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    constexpr float pad = 2;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(start.x + pad, start.y + pad));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    if (ui::icon_button("mode-track", style::icon(kIconModeTrack), i18n::tr("mode-track"),
                        !run_mode))
        chosen = false;
    ImGui::SameLine();
    if (ui::icon_button("mode-run", style::icon(kIconModeRun), i18n::tr("mode-run"), run_mode))
        chosen = true;
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // EndGroup makes the whole group the last item, so these corners enclose both buttons; another
    // item submitted before this would change them.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(ImVec2(a.x - pad, a.y - pad), ImVec2(b.x + pad, b.y + pad),
                      ImGui::ColorConvertFloat4ToU32(style::theme(dark).mode_frame), 8.0f);
    dl->ChannelsMerge();
    return chosen;
}

} // namespace

void App::tool_button(const ToolRow &row) {
    std::string tip = i18n::tr(row.tip_key);
    if (row.action) {
        if (std::string keys = row.action->shortcut_text(); !keys.empty())
            tip += "  (" + keys + ")";
    }
    if (ui::icon_button(row.label_key, style::icon(row.icon), i18n::tr(row.label_key),
                        tool == row.tool, tip)) {
        // Pending work is cancelled while the old tool is still set. This also happens on a click
        // on the tool already selected.
        cancel_pending();
        tool = row.tool;
    }
}

void toolbar::show(App &app) {
    const bool dark = ui::context().dark;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));

    // Clicking the mode already on does nothing, as `set_run_mode` is called only for a real
    // change.
    if (auto chosen = mode_switch(app.run_mode, dark); chosen && *chosen != app.run_mode)
        app.set_run_mode(*chosen);
    ImGui::SameLine(0, 8);

    if (!app.run_mode) {
        bool first_developer_tool = true;
        for (const ToolRow &row : kToolRows) {
            if (row.developer_only) {
                if (!app.developer)
                    continue;
                // Draws the separator once, before the first developer tool shown; without
                // developer mode those rows are skipped before reaching it.
                if (first_developer_tool) {
                    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
                    ImGui::SameLine();
                    first_developer_tool = false;
                }
            }
            app.tool_button(row);
            ImGui::SameLine();
        }
    }

    if (app.developer && !app.listening()) {
        ui::text("not-listening", i18n::tr("not-listening", {{"addr", app.listen_address}}),
                 style::theme(dark).error);
        ImGui::SameLine();
    }

    // Track mode: the history buttons at the right end, with the history's
    // own work.
    ImGui::NewLine();
    ImGui::PopStyleVar();
}

} // namespace cv::gui
