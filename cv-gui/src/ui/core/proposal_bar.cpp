// The bar over the plan while a remote client's proposal waits: what it
// would do, and Accept and Reject. Its panel ("proposal") gives the margin
// and the translucent blue.

#include <imgui.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

void App::proposal_bar() { proposal_bar_body(); }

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
