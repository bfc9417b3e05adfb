/*
 * Draws the row of kit group buttons and the special group's heading, while the caller holds the
 * choice as an optional name. Which groups exist, what a click does to the choice and when the
 * heading shows are decided by functions that draw nothing. The drawing functions ask them each
 * time and keep no state of their own.
 */
#include "ui/palette/kit_groups.hpp"

#include <algorithm>

#include <imgui.h>

#include "app/cars/cable.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/cars/cable_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::kit_groups {

namespace {

constexpr const char *kSpecial = "special";

// The cable car's card: a click adds one in the middle of the view, a
// drop onto the plan where it lands.
void cable_car_card(Editor &ed) {
    cable_ui::palette_card(ed);
}

} // namespace

std::vector<std::string> offered(std::span<const std::string> groups) {
    std::vector<std::string> out(groups.begin(), groups.end());
    out.emplace_back(kSpecial);
    return out;
}

std::optional<std::string> after_click(const std::optional<std::string> &choice,
                                       const std::string &name) {
    if (choice == name)
        return std::nullopt;
    return name;
}

// Another group's choice hides the heading before the search words are looked at.
bool special_shown(const std::optional<std::string> &choice, std::span<const std::string> words) {
    if (choice && *choice != kSpecial)
        return false;
    return cable::matches_search(words);
}

void buttons(std::span<const std::string> groups, std::optional<std::string> &choice) {
    bool first = true;
    for (const std::string &name : offered(groups)) {
        // The part after ### alone makes the id, so a button keeps it when the language changes;
        // the `true` below leaves that part out of the measured width.
        const std::string label = i18n::tr("kit-group-" + name) + "###kit-group-" + name;
        const ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
        // Beside the last while it fits the row, else on the next line.
        if (!first && ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + size.x <=
                          ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
            ImGui::SameLine();
        first = false;
        const bool chosen = choice == name;
        bool clicked = false;
        {
            ui::SelectedLook look(chosen);
            clicked = ImGui::Selectable(label.c_str(), chosen, 0, size);
        }
        ui::probe_item("kit-group-" + name, i18n::tr("kit-group-" + name), chosen ? "selected" : "");
        if (clicked)
            choice = after_click(choice, name);
    }
}

void special_heading(Editor &ed, const std::optional<std::string> &choice,
                     std::span<const std::string> words) {
    if (!special_shown(choice, words))
        return;
    ImGui::Dummy(ImVec2(0, 6));
    // Push and pop hang on the same pointer: without a semibold font neither runs, and the font
    // stack stays balanced.
    if (ImFont *semibold = style::fonts().semibold)
        ImGui::PushFont(semibold);
    ImGui::TextUnformatted(i18n::tr("kit-group-special").c_str());
    if (style::fonts().semibold)
        ImGui::PopFont();
    cable_car_card(ed);
}

} // namespace cv::gui::kit_groups
