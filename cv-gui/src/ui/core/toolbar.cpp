/*
 * Lays out the tool bar as one ImGui row, built again each frame from the editor's state. The mode
 * switch runs first and may change the mode; the rest of the row reads the mode after that, so
 * tools and history buttons follow the new choice at once. A click on a tool cancels pending work,
 * then sets the tool through the canvas state.
 */
#include "ui/core/toolbar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/core/menu_bar.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

void tool_button(App &ed, const ToolSpec &row) {
    std::string tip = i18n::tr(row.tip_key);
    if (row.action) {
        // A tip "Select" with the keys "S" becomes "Select  (S)"; with no action or an empty
        // shortcut text the tip stays plain.
        if (std::string keys = shortcut_text(*row.action); !keys.empty())
            tip += "  (" + keys + ")";
    }
    if (ui::icon_button(row.label_key, style::icon(row.icon), i18n::tr(row.label_key),
                        ed.tool == row.tool, tip)) {
        ed.cancel_pending();
        ed.canvas_state().tool = row.tool;
    }
}

} // namespace

void toolbar::show(App &ed) {
    const bool dark = ui::context().dark;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));

    const ui::ModeEntry modes[] = {
        {"mode-track", kIconModeTrack, false, i18n::tr("mode-track")},
        {"mode-run", kIconModeRun, true, i18n::tr("mode-run")},
    };
    // The switch edits a copy, so a change of mode goes through set_run_mode, and not on frames
    // without one.
    bool run = ed.run_mode;
    ui::mode_switch(modes, run, dark);
    if (run != ed.run_mode)
        ed.set_run_mode(run);
    ImGui::SameLine(0, 8);

    if (!ed.run_mode) {
        bool first_developer_tool = true;
        for (const ToolSpec &row : tool_rows()) {
            if (row.developer_only) {
                if (!ed.developer)
                    continue;
                if (first_developer_tool) {
                    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
                    ImGui::SameLine();
                    first_developer_tool = false;
                }
            }
            tool_button(ed, row);
            ImGui::SameLine();
        }
    }

    if (ed.developer && !ed.listening()) {
        ui::text("not-listening", i18n::tr("not-listening", {{"addr", ed.listen_address}}),
                 style::theme(dark).error);
        ImGui::SameLine();
    }

    // Track mode: the history buttons at the right end.
    if (!ed.run_mode)
        ui::history_buttons(ed);
    // Ends the row that the SameLine calls above keep open.
    ImGui::NewLine();
    ImGui::PopStyleVar();
}

} // namespace cv::gui
