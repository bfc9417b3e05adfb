/*
 * Draws a three-column table with one row per assistant: name, state and, in some states, a
 * button. The rows change nothing themselves; a click is written to the caller's `request` as an
 * assistant and whether to enable it. Widgets go through the `ui` helpers, with keys built from
 * the assistant's index.
 */
#include "ui/windows/ai_setup_ui.hpp"

#include <string>

#include <imgui.h>

#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ai_setup {

namespace {

// The probe's key of a row's part: "ai-<part>-<assistant's index>".
std::string key(std::string_view part, Assistant a) {
    // The index is the enum's numeric value: part "state" of the assistant with value 2 gives
    // "ai-state-2". Renumbering the enum changes the keys.
    return "ai-" + std::string(part) + "-" + std::to_string(static_cast<int>(a));
}

// `request` is assigned on a click alone, so a request already in it survives the frames without
// one.
void button(std::string_view text_key, const AssistantStatus &s, bool enable,
            std::optional<Request> &request) {
    if (ui::button(i18n::tr(text_key), key("button", s.assistant)))
        request = Request{s.assistant, enable};
}

} // namespace

void rows(const std::optional<std::vector<AssistantStatus>> &states,
          std::optional<Request> &request) {
    // EndTable may be called only after BeginTable returned true, hence the return here.
    if (!states || !ImGui::BeginTable("ai-rows", 3))
        return;
    const style::Theme &t = style::theme(ui::context().dark);
    for (const AssistantStatus &s : *states) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // Texts on the buttons' line.
        ImGui::AlignTextToFramePadding();
        ui::text(key("name", s.assistant), display_name(s.assistant));
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        const std::string state = key("state", s.assistant);
        // ClaudeCode is exempt: its row follows `status.state` even when `error` is set.
        if (!s.error.empty() && s.assistant != Assistant::ClaudeCode) {
            // The file is never written while it reads so: no button.
            ui::text(state, s.error, t.error);
            // Leaves the third cell empty; the next row starts with its own TableNextRow.
            continue;
        }
        switch (s.status.state) {
        case AiState::NotInstalled:
            ui::text(state, i18n::tr("ai-not-installed"), t.weak_text);
            break;
        case AiState::Off:
            ui::text(state, i18n::tr("ai-off"));
            ImGui::TableNextColumn();
            button("ai-set-up", s, true, request);
            break;
        case AiState::On:
            ui::text(state, i18n::tr("ai-on"), style::theme(ui::context().dark).success);
            ImGui::TableNextColumn();
            button("ai-remove", s, false, request);
            break;
        // The state text is drawn directly, not through `ui::text`, so that the command can be its
        // tooltip and reach the probe as the tip.
        case AiState::Elsewhere: {
            const std::string text = i18n::tr("ai-elsewhere");
            ImGui::TextUnformatted(text.c_str());
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", s.status.command.c_str());
            ui::probe_item(state, text, {}, s.status.command);
            ImGui::TableNextColumn();
            button("ai-set-up", s, true, request);
            break;
        }
        }
    }
    ImGui::EndTable();
}

} // namespace cv::gui::ai_setup
