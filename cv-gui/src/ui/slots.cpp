// The bodies of panels whose content comes with later work. Each is here
// so the frame lays out every panel in its place now.

#include <imgui.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/context.hpp"
#include "ui/dialogs.hpp"
#include "ui/style.hpp"
#include "ui/widgets.hpp"

namespace cv::gui {

void App::main_menu() {
    // The File menu's last entry, the settings; the menus' other entries
    // come with the menu bar's own work.
    // Menus keep a margin of 6 points (the menu bar's own padding is in
    // force here).
    const float margin = 6 * (style::fonts().scale > 0 ? style::fonts().scale : 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
    const bool open = ImGui::BeginMenu(ui::label(i18n::tr("menu-file"), "menu-file").c_str());
    ImGui::PopStyleVar();
    ui::probe_item("menu-file", i18n::tr("menu-file"), open ? "open" : "");
    if (!open)
        return;
    const std::string settings = i18n::tr("menu-settings");
    if (ImGui::MenuItem(ui::label(settings, "menu-settings").c_str()))
        settings_open = true;
    ui::probe_item("menu-settings", settings);
    ImGui::EndMenu();
}
void App::action_bar() {}

void App::status_bar() {
    // The status line alone until the status bar brings its other fields.
    ui::text("status-line", status.empty() ? std::string(" ") : status);
}

void App::problems_list() {}
void App::grade_profile() {}
void App::section_view() {}
void App::start_page() {}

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
