// The bar over the plan while a remote client's proposal waits: what it
// would do, and Accept and Reject. Its panel ("proposal") gives the margin
// and the translucent blue.

#include "ui/core/proposal_bar.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "app/core/remote/remote.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

void ui::proposal_bar(App &ed) {
    if (!ed.proposal)
        return;
    remote::retry_proposal(ed);
    ui::text("prop-text", i18n::tr("prop-text", {{"what", ed.proposal->title}}));
    ImGui::SameLine();
    const std::string stale = ed.proposal->stale
                                  ? i18n::tr("prop-stale", {{"reason", *ed.proposal->stale}})
                                  : std::string();
    if (ui::enabled_button(!ed.proposal->stale, i18n::tr("prop-accept"), "prop-accept", stale)) {
        ed.accept_proposal();
        return;
    }
    ImGui::SameLine();
    if (ui::button(i18n::tr("prop-reject"), "prop-reject")) {
        ed.reject_proposal();
        return;
    }
    if (!stale.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).error);
        ui::text_wrapped("prop-stale", stale);
        ImGui::PopStyleColor();
    }
}

} // namespace cv::gui
