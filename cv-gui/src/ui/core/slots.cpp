// The frame's small panel bodies and windows that hand over to the panels
// and dialogs drawing them.

#include <imgui.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/core/menu_bar.hpp"
#include "ui/terrain/profile_panel.hpp"
#include "ui/terrain/strip_panel.hpp"
#include "ui/widgets/dialogs.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

void App::main_menu() { ui::menu_bar(*this); }
void App::action_bar() {
    ui::selection_bar(*this);
}

void App::grade_profile() { profile_panel(*this); }
void App::section_view() { strip_panel(*this); }

void App::notice_window() {
    if (!notice)
        return;
    // A modal: the rest of the window waits until the user has read it.
    const char *id = "###notice";
    if (!ImGui::IsPopupOpen(id))
        ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(id, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const bool done = ui::info_dialog_body(notice->title, notice->text);
    if (done)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (done)
        notice.reset();
}

} // namespace cv::gui
