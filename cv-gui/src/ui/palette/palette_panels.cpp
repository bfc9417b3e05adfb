// The parts palette's panel and its "Save as combination" window.

#include "ui/core/panel_table.hpp"
#include "ui/palette/palette.hpp"

namespace cv::gui {

// Registers the palette's panel and window in `t`. The lambdas capture nothing and drop the
// Context, since the functions they forward to take only the App. Whether the panel shows is a
// predicate of its own, apart from the body that draws it.
void palette_panels(ui::PanelTable &t) {
    t.add(ui::PanelRow{.spec = {.id = "palette",
                                .side = ui::Side::Left,
                                .first_size = 320,
                                .min_size = 220,
                                .max_size = 520,
                                .narrows = true,
                                .fold_title = "panel-fold-palette",
                                .fold_icon = 0xE464},
                       .shown = ui::palette_shown,
                       .body = [](App &ed, ui::Context &) { ui::palette_panel(ed); }});
    // A window row carries an id where the panel has sides, sizes and a predicate.
    t.add(ui::WindowRow{.id = WindowId::SaveCombination,
                        .key = "combo-save",
                        .draw = [](App &ed, ui::Context &) { ui::save_combination_window(ed); }});
}

} // namespace cv::gui
