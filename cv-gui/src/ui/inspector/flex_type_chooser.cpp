/*
 * Offers the types of flex track as menu rows, with an "any" entry before the part numbers of the
 * offered systems. `flex_type_chooser` opens the list as a submenu or a popup, `flex_type_menu`
 * fills it and `flex_rows` draws one system's parts. All three write the pick into `choice`, where
 * empty means any type, and return true only in the frame of the pick.
 */
#include "ui/inspector/flex_type_chooser.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/palette/palette.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::panels {

namespace {

bool flex_rows(const FlexTypeSystem &system, std::optional<FlexCard> &choice,
               std::string_view key) {
    bool picked = false;
    for (const FlexTypeRow &row : system.rows) {
        // The system is not compared: a part number in two systems shows
        // selected in both.
        const bool selected = choice && choice->part == row.choice.part_no;
        // The system is part of the key, so a part number found in two systems still gives two
        // distinct rows.
        if (ui::selectable(flex_type_row_text(row),
                           std::string(key) + "/" + system.system + "/" + row.choice.part_no,
                           selected)) {
            choice = flex_card_of(row.choice);
            picked = true;
        }
    }
    return picked;
}

} // namespace

bool flex_type_menu(const tracklib::Library &lib, std::optional<FlexCard> &choice,
                    std::span<const std::string> systems, std::string_view key) {
    bool picked = false;
    if (ui::selectable(flex_type_text(std::nullopt), std::string(key) + "/any", !choice)) {
        choice.reset();
        picked = true;
    }
    const std::vector<FlexTypeSystem> offered = flex_type_systems(lib, systems);
    // A single system needs no submenu. `flex_rows` stands before `|| picked` so that its rows are
    // drawn even in the frame in which "any" was picked.
    if (offered.size() == 1)
        return flex_rows(offered.front(), choice, key) || picked;
    for (const FlexTypeSystem &s : offered) {
        const std::string sub = std::string(key) + "/" + s.system;
        const bool open = ImGui::BeginMenu(ui::label(s.system, sub).c_str());
        ui::probe_item(sub, s.system, open ? "open" : "");
        // ImGui wants EndMenu only after a BeginMenu that returned true.
        if (!open)
            continue;
        picked |= flex_rows(s, choice, key);
        ImGui::EndMenu();
    }
    return picked;
}

bool flex_type_chooser(const tracklib::Library &lib, std::optional<FlexCard> &choice,
                       std::span<const std::string> systems, std::string_view key) {
    const std::string text = flex_type_text(choice) + " \u23f7";
    const std::string id = ui::label(text, key);
    bool picked = false;
    // Inside a popup, such as a context menu, the chooser becomes a submenu of it; in an ordinary
    // window it is a button with a popup of its own.
    if (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup) {
        const bool open = ImGui::BeginMenu(id.c_str());
        ui::probe_item(key, text, open ? "open" : "");
        if (open) {
            picked = flex_type_menu(lib, choice, systems, key);
            ImGui::EndMenu();
        }
        return picked;
    }
    // OpenPopup and BeginPopup must get the same name at the same level of the ID stack, or the
    // popup never appears.
    const std::string popup = std::string(key) + "-menu";
    if (ui::button(text, key))
        ImGui::OpenPopup(popup.c_str());
    if (ImGui::BeginPopup(popup.c_str())) {
        picked = flex_type_menu(lib, choice, systems, key);
        ImGui::EndPopup();
    }
    return picked;
}

} // namespace cv::gui::panels
