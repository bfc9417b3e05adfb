// The bar over the plan while a remote client's proposal waits: what it
// would do, and Accept and Reject.

#include <imgui.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/widgets.hpp"

namespace cv::gui {

void App::proposal_bar() {
    if (!proposal)
        return;
    // A translucent blue, premultiplied.
    const ImVec4 fill =
        dark_mode() ? ui::premultiplied(30, 45, 75, 128) : ui::premultiplied(74, 90, 123, 128);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    // One row of buttons inside the margin.
    const float height = ImGui::GetFrameHeight() + 12;
    if (ImGui::BeginChild("proposal-frame", ImVec2(0, height), false,
                          ImGuiWindowFlags_AlwaysUseWindowPadding))
        proposal_bar_body();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

void App::proposal_bar_body() {
    if (!proposal)
        return;
    ui::text("prop-text", i18n::tr("prop-text", {{"what", proposal->title}}));
    ImGui::SameLine();
    if (ui::button(i18n::tr("prop-accept"), "prop-accept")) {
        accept_proposal();
        return;
    }
    ImGui::SameLine();
    if (ui::button(i18n::tr("prop-reject"), "prop-reject"))
        reject_proposal();
}

} // namespace cv::gui
