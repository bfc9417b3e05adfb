// The frame's own furniture: the menu bar, the tool bar, the status line,
// the proposal bar and the shortcut list.

#include <imgui.h>

#include "app/app.hpp"
#include "ui/core/frame.hpp"
#include "ui/core/menu_bar.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/core/proposal_bar.hpp"
#include "ui/core/status_bar.hpp"
#include "ui/core/toolbar.hpp"

namespace cv::gui {

using ui::PanelFill;
using ui::PanelRow;
using ui::Side;

// These rows set no `first_size`, so PanelLayout fits each bar to the height measured in the frame
// before and gives it no splitter. Until there is a measurement it takes the frame height plus
// twice the vertical padding, for example 12 points extra for the tool bar.
void core_panels(ui::PanelTable &t) {
    t.add(PanelRow{.spec = {.id = "menu", .side = Side::Top, .padding = {8, 0}, .menu_bar = true},
                   .start_page = true,
                   .body = [](App &ed, ui::Context &) {
                       // BeginMenuBar succeeds only in a window with the menu bar flag, which
                       // `.menu_bar` sets in the spec. EndMenuBar may be called only after it
                       // returned true.
                       if (ImGui::BeginMenuBar()) {
                           ui::menu_bar(ed);
                           ImGui::EndMenuBar();
                       }
                   }});
    t.add(PanelRow{.spec = {.id = "toolbar", .side = Side::Top, .padding = {10, 6}},
                   .fill = PanelFill::Panel,
                   .body = [](App &ed, ui::Context &) { toolbar::show(ed); }});
    t.add(PanelRow{.spec = {.id = "status", .side = Side::Bottom, .padding = {8, 4}},
                   .body = [](App &ed, ui::Context &) { ui::status_bar(ed); }});
    // The test is on the optional itself, so `proposal_bar` is meant for frames where a proposal
    // exists.
    t.add(PanelRow{.spec = {.id = "proposal", .side = Side::Top, .padding = {6, 6}},
                   .fill = PanelFill::Proposal,
                   .inner = true,
                   .shown = [](App &ed) { return ed.proposal.has_value(); },
                   .body = [](App &ed, ui::Context &) { ui::proposal_bar(ed); }});
    t.add(ui::WindowRow{.id = WindowId::Shortcuts,
                        .key = "act-shortcuts",
                        .start_page = true,
                        .draw = [](App &ed, ui::Context &) { ui::shortcuts_window(ed); }});
}

} // namespace cv::gui
