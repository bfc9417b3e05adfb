// The notice: a modal over the whole window until the user has read it.

#include "ui/core/notice_window.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "ui/widgets/dialogs.hpp"

namespace cv::gui {

void ui::notice_window(App &ed) {
    if (!ed.notice)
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
    const bool done = ui::info_dialog_body(ed.notice->title, ed.notice->text);
    if (done)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    if (done)
        ed.core_state().notice.reset();
}

} // namespace cv::gui
