// The inspector's panels and window: the selection's action bar over the
// plan, the inspector with the developer panel under it, and the plan
// settings.

#include <imgui.h>

#include "app/app.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/core/panel_table.hpp"
#include "ui/inspector/developer_ui.hpp"
#include "ui/inspector/inspector.hpp"
#include "ui/inspector/properties_ui.hpp"
#include "ui/inspector/selection_toolbar.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

using ui::PanelFill;
using ui::PanelRow;
using ui::Side;

namespace {

// Gates the action bar and the inspector row alike: both go away while `run_mode` is set. The plan
// settings window's row does not use it.
bool track_mode(App &ed) {
    return !ed.run_mode;
}

void inspector_body(App &ed, ui::Context &) {
    inspector::show(ed);
    // Outside developer mode neither the separator nor the header is submitted, so the body ends
    // with the inspector itself.
    if (!ed.developer)
        return;
    ImGui::Separator();
    // ImGui remembers the fold itself, and DefaultOpen counts only until the user first toggles
    // it. The probe comes before the test of `dev_open` so that a folded header is reported too,
    // with an empty state.
    const bool dev_open = ImGui::CollapsingHeader(
        ui::label(i18n::tr("dev-panel"), "dev-panel").c_str(), ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("dev-panel", i18n::tr("dev-panel"), dev_open ? "open" : "");
    if (dev_open)
        panels::developer_panel(ed);
}

} // namespace

void inspector_panels(ui::PanelTable &t) {
    t.add(PanelRow{.spec = {.id = "actions", .side = Side::Top, .padding = {10, 2}},
                   .fill = PanelFill::Panel,
                   .shown = track_mode,
                   .body = [](App &ed, ui::Context &) { ui::selection_bar(ed); }});
    // The developer's sections want the wider panel.
    t.add(PanelRow{.spec = {.id = "inspector",
                            .side = Side::Right,
                            .first_size = 280.0f,
                            .min_size = 220,
                            .max_size = 520,
                            .scroll = true,
                            .fold_title = "panel-fold-inspector",
                            .fold_icon = 0xE2CE},
                   .shown = track_mode,
                   .first_size = [](const App &ed) -> std::optional<float> {
                       // The 280 repeats `spec.first_size`. Both widths have to stay within the
                       // 220 to 520 of the spec above.
                       return ed.developer ? 380.0f : 280.0f;
                   },
                   .body = inspector_body});
    // The row needs no `shown` test: `properties_window` returns at once while `props_open` is
    // false.
    t.add(ui::WindowRow{.id = WindowId::PlanSettings,
                        .key = "props-title",
                        .draw = [](App &ed, ui::Context &) { ui::properties_window(ed); }});
}

} // namespace cv::gui
