// Run mode's panels: the simulation log under the plan and the run panel
// beside it.

#include "ui/core/panel_table.hpp"
#include "ui/run/run_ui.hpp"

namespace cv::gui {

using ui::PanelRow;
using ui::Side;

// Registers two panels with the panel table: one along the bottom and a scrolling, foldable one on
// the left. Both use the same visibility test, so they come and go together, and each body just
// forwards the app to the function that draws it.
void run_panels(ui::PanelTable &t) {
    t.add(PanelRow{.spec = {.id = "log", .side = Side::Bottom, .first_size = 120, .min_size = 20},
                   .shown = panels::shown_in_run_mode,
                   .body = [](App &ed, ui::Context &) { panels::log_panel(ed); }});
    t.add(PanelRow{.spec = {.id = "side",
                            .side = Side::Left,
                            .first_size = 300,
                            .min_size = 96,
                            .scroll = true,
                            .fold_title = "mode-run",
                            .fold_icon = 0xE3D0},
                   .shown = panels::shown_in_run_mode,
                   .body = [](App &ed, ui::Context &) { panels::run_panel(ed); }});
}

} // namespace cv::gui
