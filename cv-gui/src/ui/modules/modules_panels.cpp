// The new-module window.

#include "app/app.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/modules/module_wizard_ui.hpp"

namespace cv::gui {

// Adds the window's row to the panel table; module_wizard_window itself returns at once while no
// wizard state is set.
void modules_panels(ui::PanelTable &t) {
    t.add(ui::WindowRow{.id = WindowId::NewModule,
                        .key = "wiz-module-title",
                        .draw = [](App &ed, ui::Context &) { module_wizard_window(ed); }});
}

} // namespace cv::gui
