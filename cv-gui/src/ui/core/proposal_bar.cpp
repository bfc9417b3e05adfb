// The bar over the plan while a remote client's proposal waits: what it
// would do, and Accept and Reject. Its panel ("proposal") gives the margin
// and the translucent blue.

#include <imgui.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "app/core/remote/remote.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

void App::proposal_bar() { proposal_bar_body(); }

void App::proposal_bar_body() {
    if (!proposal)
        return;
    remote::retry_proposal(*this);
    ui::text("prop-text", i18n::tr("prop-text", {{"what", proposal->title}}));
    ImGui::SameLine();
    const std::string stale =
        proposal->stale ? i18n::tr("prop-stale", {{"reason", *proposal->stale}}) : std::string();
    if (ui::enabled_button(!proposal->stale, i18n::tr("prop-accept"), "prop-accept", stale)) {
        accept_proposal();
        return;
    }
    ImGui::SameLine();
    if (ui::button(i18n::tr("prop-reject"), "prop-reject")) {
        reject_proposal();
        return;
    }
    if (!stale.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).error);
        ui::text_wrapped("prop-stale", stale);
        ImGui::PopStyleColor();
    }
}

} // namespace cv::gui
