/*
 * Draws the inspector panel for several selected modules: a heading with the turn button beside
 * it, a hint, then one row per id. The turn comes first and may replace the layout, so the rows
 * look up their modules afterwards. A click on a row's button is only noted in the loop and acted
 * on after the last row.
 */
#include "ui/modules/module_groups_ui.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/modules/module_groups.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/modules/module_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

void module_group_panel(Editor &ed, const std::vector<std::string> &group) {
    const std::string heading = i18n::tr("mod-group", {{"n", group.size()}});
    {
        style::FontScope font(style::Family::Semibold, style::kBody);
        ui::text("mod-group", heading);
    }
    // Starts with a SameLine, so it must directly follow the heading to land on its line.
    modules::module_group_turn(ed, group);
    ImGui::PushStyleColor(ImGuiCol_Text, style::theme(ui::context().dark).weak_text);
    ui::text_wrapped("mod-group-tip", i18n::tr("mod-group-tip"));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 4));
    // Read after the turn, which replaces the layout.
    const Layout &l = ed.layout();
    std::optional<std::string> dropped;
    const std::string drop_icon = style::icon(0xE4F6);
    const std::string drop_tip = i18n::tr("mod-group-drop");
    for (std::size_t i = 0; i < group.size(); ++i) {
        // An id without a module still gets its row, with an empty name, and so can still be
        // dropped.
        auto m = std::find_if(l.modules.begin(), l.modules.end(),
                              [&](const Module &x) { return x.id == group[i]; });
        ImGui::PushID(static_cast<int>(i));
        ui::text(fmt::format("mod-group-name-{}", group[i]),
                 m == l.modules.end() ? std::string() : m->name);
        ImGui::SameLine();
        bool clicked = false;
        {
            style::FontScope font(style::Family::Icons, 12);
            clicked = ui::button(drop_icon, fmt::format("mod-group-drop-{}", group[i]), drop_tip);
        }
        if (clicked)
            dropped = group[i];
        ImGui::PopID();
    }
    // Done after the loop because `group` is a reference: if it is the selection's own list, a
    // drop inside the loop would change it while it is being walked.
    if (dropped)
        drop_from_module_group(ed, *dropped);
}

} // namespace cv::gui
