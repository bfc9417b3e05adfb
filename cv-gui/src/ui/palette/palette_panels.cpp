// The parts palette's panel and its "Save as combination" window.

#include "ui/core/panel_table.hpp"
#include "ui/palette/palette.hpp"

namespace cv::gui {

void palette_panels(ui::PanelTable &t) {
    t.add(ui::PanelRow{.spec = {.id = "palette",
                                .side = ui::Side::Left,
                                .first_size = 320,
                                .min_size = 220,
                                .max_size = 520},
                       .shown = ui::palette_shown,
                       .body = [](App &app, ui::Context &) { ui::palette_panel(app); }});
    t.add(ui::WindowRow{.id = WindowId::SaveCombination,
                        .key = "combo-save",
                        .draw = [](App &app, ui::Context &) { ui::save_combination_window(app); }});
}

} // namespace cv::gui
