/*
 * Adds cable cars from the palette and paints them on the plan. A click on the card goes straight
 * to the cable module, while the painter reads the layout, the selection, a station drag under way
 * and the simulator. For each car it settles both end points first, then paints upwards:
 * highlight, rope, stations, cabins.
 */
#include "ui/cable_ui.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "app/cable.hpp"
#include "app/run.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/sim/lib.hpp"
#include "ui/context.hpp"
#include "ui/painter.hpp"
#include "ui/style.hpp"
#include "ui/widgets.hpp"

namespace cv::gui {

namespace cable_ui {

void palette_card(App &app) {
    const std::string text = i18n::tr("cable-title") + "  ·  " + i18n::tr("cable-palette-note");
    if (ui::button(text, "palette-cable-car", i18n::tr("cable-palette-tip")))
        cable::add_cable_car(app, cable::palette_click_point(app));
}

} // namespace cable_ui

namespace canvas {

void draw_cable_cars(App &app, ui::Painter &p) {
    const Layout &l = app.layout();
    if (l.cable_cars.empty())
        return;
    const ImU32 accent =
        ImGui::ColorConvertFloat4ToU32(style::theme(ui::context().dark).accent);
    const ImU32 rope = ui::rgba(60, 60, 66), station = ui::rgba(120, 90, 60);
    // Null outside run mode or when the simulator does not match the plan; no cabins are painted
    // then.
    const sim::Sim *live = app.run_mode && sim_current(app) ? live_sim(app) : nullptr;
    for (std::size_t i = 0; i < l.cable_cars.size(); ++i) {
        const CableCar &c = l.cable_cars[i];
        Vec2 ends[2] = {c.stations[0].pos, c.stations[1].pos};
        // Only this local copy follows the drag; the layout's station keeps its position here.
        if (app.station_drag && app.station_drag->cable_car == c.id)
            ends[app.station_drag->station == 0 ? 0 : 1] = app.station_drag->point;
        const ImVec2 a = p.to_screen(ends[0]), b = p.to_screen(ends[1]);
        const bool selected =
            app.selection.kind == Selection::Kind::CableCar && app.selection.id == c.id;
        // Painted before the rope so that it shows as a rim, 2.25 wide on either side.
        if (selected)
            p.line(a, b, ui::Stroke{6, ui::with_opacity(accent, 0.5f)});
        p.line(a, b, ui::Stroke{1.5f, rope});
        // Scales with the zoom down to a floor: zoom 2 gives 12, zoom 0.5 gives 4 instead of 3.
        const float half = std::max(6 * p.zoom(), 4.0f);
        for (const ImVec2 s : {a, b})
            p.box(ImVec2(s.x - half, s.y - half), ImVec2(s.x + half, s.y + half), 2, station,
                  ui::Stroke{1, selected ? accent : ui::rgba(30, 30, 30)});
        // Cabins are looked up by the layout's index, so both lists must be equally long.
        if (live && live->cable_cars.size() == l.cable_cars.size())
            for (const Vec3 &cabin : live->cable_car_cabins(i).cabins)
                p.disc(p.to_screen(cabin.xy()), std::max(4 * p.zoom(), 3.0f),
                       ui::rgba(200, 40, 40));
    }
}

} // namespace canvas
} // namespace cv::gui
