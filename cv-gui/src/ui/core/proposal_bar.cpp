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

void ui::proposal_bar(App &app) {
    if (!app.proposal)
        return;
    remote::retry_proposal(app);
    ui::text("prop-text", i18n::tr("prop-text", {{"what", app.proposal->title}}));
    ImGui::SameLine();
    const std::string stale = app.proposal->stale
                                  ? i18n::tr("prop-stale", {{"reason", *app.proposal->stale}})
                                  : std::string();
    if (ui::enabled_button(!app.proposal->stale, i18n::tr("prop-accept"), "prop-accept", stale)) {
        app.accept_proposal();
        return;
    }
    ImGui::SameLine();
    if (ui::button(i18n::tr("prop-reject"), "prop-reject")) {
        app.reject_proposal();
        return;
    }
    if (!stale.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).error);
        ui::text_wrapped("prop-stale", stale);
        ImGui::PopStyleColor();
    }
}

} // namespace cv::gui
