/*
 * Draws the developer sections and turns clicks on near gaps into edits of the layout. The gaps
 * are searched for on each call, after the block panel has run, and the same list serves the
 * title's count, the rows and the buttons. A row's click is noted while the rows are drawn and
 * carried out once they are done.
 */
#include "ui/developer_ui.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/developer.hpp"
#include "ui/blocks_ui.hpp"
#include "ui/context.hpp"
#include "ui/widgets.hpp"

namespace cv::gui::panels {

namespace {

enum class GapAction { Show, Close, LeaveOpen };

} // namespace

void developer_panel(App &app) {
    if (app.selection.kind == Selection::Kind::Block)
        blocks_ui::block_panel(app, app.selection.id);
    gaps_section(app);
    blocks_ui::blocks_header(app);
}

void gaps_section(App &app) {
    const std::vector<NearGap> gaps = find_gaps(app.layout());
    const std::size_t closures = developer::confirmed_closures(app.layout());
    if (gaps.empty() && closures == 0)
        return;
    // The title is the identity: a new count opens or closes it afresh.
    const std::string title = fmt::format("Gaps to confirm ({})", gaps.size());
    // The default counts where ImGui has no stored state for this title: with 0 gaps and 2
    // confirmed closures the section starts folded, with 3 gaps it starts open.
    const bool open = ImGui::CollapsingHeader(
        title.c_str(), gaps.empty() ? ImGuiTreeNodeFlags_None : ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("gaps_section", title, open ? "open" : "");
    if (open)
        gaps_list(app, closures, gaps);
    ImGui::Separator();
}

void gaps_list(App &app, std::size_t closures, const std::vector<NearGap> &gaps) {
    const Layout &l = app.layout();
    // A wrap position of 0 wraps the text at the right edge of the window's content.
    ImGui::PushTextWrapPos(0);
    ui::text("gaps-explain",
             "Open ends that almost meet. Closed: the real track is joined there (bent a little), "
             "so the simulator joins it too. Leave open: it really is open.");
    ImGui::PopTextWrapPos();
    if (closures > 0)
        ui::text("gaps-closed", fmt::format("{} gaps confirmed closed", closures));
    // Row and button are kept here until the loop ends, so no row is drawn from a layout edited
    // halfway through. The index is below `shown`, and so always valid in `gaps`.
    std::optional<std::pair<std::size_t, GapAction>> action;
    const std::size_t shown = std::min(gaps.size(), developer::kGapRowsShown);
    for (std::size_t i = 0; i < shown; ++i) {
        // The button texts repeat from row to row; the index gives each row an ID scope of its
        // own.
        ImGui::PushID(static_cast<int>(i));
        ui::text(fmt::format("gap-{}", i), developer::gap_text(l, gaps[i]));
        if (ui::button("show", fmt::format("gap-show-{}", i)))
            action = {i, GapAction::Show};
        ImGui::SameLine();
        if (ui::button("closed", fmt::format("gap-close-{}", i), "The real track is joined here"))
            action = {i, GapAction::Close};
        ImGui::SameLine();
        if (ui::button("leave open", fmt::format("gap-open-{}", i), "The track really ends here"))
            action = {i, GapAction::LeaveOpen};
        ImGui::PopID();
    }
    // If the row limit were 10, 13 gaps would give 10 rows and "… and 3 more".
    if (gaps.size() > shown)
        ui::text("gaps-more", fmt::format("… and {} more", gaps.size() - shown));
    if (!gaps.empty() && ui::button("All listed are closed", "gaps-close-all")) {
        std::vector<plan_edit::Bridge> pairs;
        for (const NearGap &g : gaps)
            pairs.push_back(developer::pair_of(g));
        app.close_listed_gaps(pairs);
    }
    if (!action)
        return;
    // After "All listed are closed" the row's pair may be joined already;
    // the core's step then refuses it with its message.
    const NearGap &gap = gaps[action->first];
    switch (action->second) {
    case GapAction::Show:
        // Show sets the point to centre on and leaves the layout as it is; the other two cases
        // pass the gap's pair to the app.
        app.centre_on = gap.middle;
        break;
    case GapAction::Close:
        app.close_gap(developer::pair_of(gap), false);
        break;
    case GapAction::LeaveOpen:
        app.leave_gap_open(developer::pair_of(gap));
        break;
    }
}

} // namespace cv::gui::panels
