/*
 * Draws the plan's buildings as outlines in screen coordinates and offers the button that opens
 * the own models. Each frame reads the layout and the selection afresh; the button only sets a
 * flag on the app.
 */
#include "ui/buildings_ui.hpp"

#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/buildings.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/layers.hpp"
#include "ui/context.hpp"
#include "ui/painter.hpp"
#include "ui/widgets.hpp"

namespace cv::gui::buildings_ui {

void draw_all(App &app, ui::Painter &painter) {
    const Layout &l = app.layout();
    const bool dark = ui::context().dark;
    const ImU32 ink = dark ? ui::rgba(200, 200, 205) : ui::rgba(70, 72, 78);
    const ImU32 accent = dark ? ui::rgba(0x60, 0x96, 0xfa) : ui::rgba(0x25, 0x63, 0xeb);
    std::vector<ImVec2> screen;
    for (const Building &b : l.buildings) {
        if (layer_hidden(l, building_level(l, b)))
            continue;
        const bool selected =
            app.selection.kind == Selection::Kind::Building && app.selection.id == b.id;
        const ui::Stroke line{selected ? 2.0f : 1.2f, selected ? accent : ink};
        painter.to_screen(footprint(b), screen);
        // Fewer than three points enclose nothing; this also keeps `front()` below off an empty
        // vector.
        if (screen.size() < 3)
            continue;
        // A placeholder counts as known even without a kit; only a building with neither is dashed
        // and labelled.
        const bool known = b.placeholder || has_kit(b);
        if (known) {
            painter.path(screen, line, true);
            continue;
        }
        // The dashed line gets its first point again to close the outline: four corners become
        // five points.
        screen.push_back(screen.front());
        painter.dashed(screen, line, 6, 4);
        // The label is centred on the building's own position, not on a middle worked out from the
        // footprint.
        const ImVec2 at = painter.to_screen(b.pos);
        painter.text(at, b.maker + " " + b.part_no,
                     ui::TextStyle{.size = 11,
                                   .colour = line.colour,
                                   .anchor = ui::kCentre,
                                   .angle_deg = 0,
                                   .italic = false,
                                   .font = nullptr});
    }
}

void own_models_button(App &app) {
    ImGui::Dummy(ImVec2(0, 6));
    if (ui::button(i18n::tr("own-add-palette"), "own-add-palette", i18n::tr("own-text")))
        app.own_models_open = true;
}

} // namespace cv::gui::buildings_ui
