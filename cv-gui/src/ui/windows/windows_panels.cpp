// The editor's own windows, and the problems list under the plan.

#include "app/app.hpp"
#include "app/canvas/track/join_all.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/windows/inventories_window.hpp"
#include "ui/windows/own_models_ui.hpp"
#include "ui/windows/parts_window.hpp"
#include "ui/windows/photos_window.hpp"
#include "ui/windows/print_ui.hpp"
#include "ui/windows/problems_ui.hpp"
#include "ui/windows/report_window.hpp"
#include "ui/windows/rules_window.hpp"
#include "ui/windows/settings_ui.hpp"
#include "ui/windows/substructure_ui.hpp"

namespace cv::gui {

using ui::PanelRow;
using ui::Side;
using ui::WindowRow;

// Ties each WindowId to its text key and the function that draws it. The draw functions capture
// nothing and get the App as an argument, so the table's rows hold on to no particular App.
void windows_panels(ui::PanelTable &t) {
    // The one panel among window rows: it sits at the bottom, 160 high at first and at least 20,
    // and names its WindowId in open, since id is a text here.
    t.add(PanelRow{
        .spec = {.id = "problems", .side = Side::Bottom, .first_size = 160, .min_size = 20},
        .open = WindowId::Problems,
        .body = [](App &ed, ui::Context &) { ui::problems_panel(ed); }});
    t.add(WindowRow{.id = WindowId::Print,
                    .key = "print-title",
                    .draw = [](App &ed, ui::Context &) { print_ui::window(ed); }});
    // substructure_ui::window builds its own title from the same key, so change both together.
    t.add(WindowRow{.id = WindowId::Substructure,
                    .key = "sub-title",
                    .draw = [](App &ed, ui::Context &) { substructure_ui::window(ed); }});
    t.add(WindowRow{.id = WindowId::DesignRules,
                    .key = "rules-title",
                    .draw = [](App &ed, ui::Context &) { ui::rules_window(ed); }});
    t.add(WindowRow{.id = WindowId::PartsList,
                    .key = "menu-parts",
                    .draw = [](App &ed, ui::Context &) { ui::parts_window(ed); }});
    t.add(WindowRow{.id = WindowId::Inventories,
                    .key = "inv-title",
                    .draw = [](App &ed, ui::Context &) { inventories::window(ed); }});
    t.add(WindowRow{.id = WindowId::Photos,
                    .key = "photos-title",
                    .draw = [](App &ed, ui::Context &) {
                        // The window only borrows the server: App keeps ownership, and the pointer
                        // is fetched again at each draw.
                        ui::photos_window(ed, ed.sim_server.get());
                    }});
    t.add(WindowRow{.id = WindowId::OwnModels,
                    .key = "own-title",
                    .draw = [](App &ed, ui::Context &ctx) { own_models::window(ed, ctx); }});
    // The only row here that sets start_page; the others keep the default.
    t.add(WindowRow{.id = WindowId::Settings,
                    .key = "menu-settings",
                    .start_page = true,
                    .draw = [](App &ed, ui::Context &) { ui::settings_window(ed); }});
    t.add(WindowRow{.id = WindowId::ImportReport,
                    .key = "rep-title",
                    .draw = [](App &ed, ui::Context &) {
                        // The callback holds the App by reference and must not outlive it. The
                        // result of join_all is dropped on purpose.
                        ui::report_window(ed, [&ed] { (void)join_all(ed); });
                    }});
}

} // namespace cv::gui
