/*
 * Draws the cable car's palette card, its edit panel and its picture on the plan. The panel finds
 * the car by id in the layout, lets the rows change a working copy, and sends that copy as an edit
 * command when it differs from the stored car. Start and Stop go straight to the running
 * simulator, whose cars are matched to the layout's by position, so both lists must have the same
 * length. The drawing reads the same two sources, and takes a station being dragged from the
 * shared cars state.
 */
#include "ui/cars/cable_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/cars/cable.hpp"
#include "app/core/editor.hpp"
#include "app/run/run.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/sim/lib.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace cable_ui {

namespace {

// What a height field without a range of its own still keeps to, mm.
constexpr double kUnbounded = 1e9;

// Formats without decimals but leaves the value alone: 3.4 shows as 3, so callers that need a
// count round it themselves.
std::string whole(double v) {
    return i18n::fmt_decimal(v, 0);
}
std::string one_decimal(double v) {
    return i18n::fmt_decimal(v, 1);
}

// The next item beside the last one while the panel is wide enough for
// `width` more points, else below it.

} // namespace

bool cable_tile_face(const std::string &text) {
    // ImGui takes the identity from ### onwards, so the button stays the same item when the
    // language changes its text.
    const std::string label = text + "###palette-cable-car";
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 0));
    const std::string tip = i18n::tr("cable-palette-tip");
    ui::probe_item("palette-cable-car", text, {}, tip);
    return clicked;
}

void palette_card(Editor &ed) {
    const std::string text = i18n::tr("cable-title") + "  ·  " + i18n::tr("cable-palette-note");
    const bool clicked = cable_tile_face(text);
    bool dragged = false;
    // The drag source attaches to the last ImGui item, so no other item may be drawn between it
    // and the button. The payload has a type but no data.
    if (ImGui::BeginDragDropSource()) {
        dragged = true;
        ImGui::SetDragDropPayload(kCablePayload, nullptr, 0);
        ImGui::TextUnformatted(i18n::tr("cable-title").c_str());
        ImGui::EndDragDropSource();
    }
    // A running drag shows a tooltip of its own, so the hover tip is left out then.
    if (!dragged && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr("cable-palette-tip").c_str());
    if (clicked)
        cable::add_cable_car(ed, cable::palette_click_point(ed));
}

void run_section(Editor &ed) {
    CanvasState &canvas = ed.canvas_state();
    if (canvas.selection.kind != Selection::Kind::CableCar)
        return;
    ImGui::Separator();
    // The id is copied because panel() takes it by reference and may reset the selection, which
    // holds the original, while still using it.
    panel(ed, std::string(canvas.selection.id));
}

bool kind_row(CableKind &kind) {
    bool changed = false;
    const auto choice = [&](CableKind k, const char *key) {
        const std::string label = i18n::tr(key) + "###" + key;
        // A click on the kind already chosen is also reported by RadioButton; the second test
        // keeps it from counting as a change.
        if (ImGui::RadioButton(label.c_str(), kind == k) && kind != k) {
            kind = k;
            changed = true;
        }
        ui::probe_item(key, i18n::tr(key), kind == k ? "selected" : "");
    };
    choice(CableKind::to_and_fro, "cable-to-and-fro");
    const std::string second = i18n::tr("cable-circulating");
    // The width asked for is the second radio button's: its circle (one frame height), the inner
    // gap and the text.
    ui::beside_if_fits(ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                   ImGui::CalcTextSize(second.c_str()).x);
    choice(CableKind::circulating, "cable-circulating");
    return changed;
}

// An empty `z` means on the ground, which is not the same as a height of 0 mm. Clearing the box
// starts at 0 and the height field appears in the same frame; ticking it discards the height, so
// 250 mm does not come back when the box is cleared again.
bool station_height_row(std::optional<double> &z, int station) {
    const std::string key = station == 0 ? "cable-valley" : "cable-mountain";
    bool ground = !z;
    bool changed = false;
    if (ui::checkbox(i18n::tr("cable-on-ground"), key + "-ground", ground)) {
        z = ground ? std::nullopt : std::optional<double>(0.0);
        changed = true;
    }
    if (z) {
        ui::beside_if_fits(100);
        ImGui::SetNextItemWidth(100);
        // No range of its own: only finite numbers are taken.
        changed |= ui::number_field(key + "-z", *z, -kUnbounded, kUnbounded, 1, one_decimal, " mm");
    }
    return changed;
}

// An empty count leaves the masts automatic, while 0 is a chosen count of no masts. Clearing the
// box starts at 1.
bool masts_row(std::optional<std::size_t> &masts) {
    bool automatic = !masts;
    bool changed = false;
    if (ui::checkbox(i18n::tr("cable-masts-auto"), "cable-masts-auto", automatic)) {
        masts = automatic ? std::nullopt : std::optional<std::size_t>(1);
        changed = true;
    }
    if (masts) {
        ui::beside_if_fits(80);
        ImGui::SetNextItemWidth(80);
        double n = static_cast<double>(*masts);
        // The field works on a double, so a change is reported only when the rounded count
        // differs: with 3 stored, 3.4 rounds to 3 and is no change, 3.6 gives 4.
        if (ui::number_field("cable-masts-count", n, 0, 20, 0.1f, whole)) {
            const auto count = static_cast<std::size_t>(std::lround(n));
            changed |= count != *masts;
            masts = count;
        }
    }
    return changed;
}

bool fields_grid(CableCar &car) {
    // When BeginTable returns false, EndTable must not be called, hence the early return.
    if (!ImGui::BeginTable("cable-fields", 2, ImGuiTableFlags_SizingFixedFit))
        return false;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, 125);
    bool changed = false;
    const auto row = [](const char *key) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text(std::string(key) + "-label", i18n::tr(key));
        ImGui::TableNextColumn();
    };
    row("cable-name");
    ImGui::SetNextItemWidth(std::min(160.0f, ImGui::GetContentRegionAvail().x));
    changed |= ImGui::InputText("###cable-name", &car.name);
    ui::probe_item("cable-name", car.name);
    row("cable-kind");
    changed |= kind_row(car.kind);
    // The kind row above has already run, so this row comes and goes in the frame of the click.
    // Nothing here clears the cabin count when the kind changes.
    if (car.kind == CableKind::circulating) {
        row("cable-cabins");
        double cabins = static_cast<double>(car.cabins);
        ImGui::SetNextItemWidth(100);
        if (ui::number_field("cable-cabins", cabins, 2, 40, 0.1f, whole)) {
            car.cabins = static_cast<std::size_t>(std::lround(cabins));
            changed = true;
        }
    }
    row("cable-speed");
    ImGui::SetNextItemWidth(100);
    changed |= ui::number_field("cable-speed", car.speed_mm_s, 1, 500, 1, whole, " mm/s");
    row("cable-masts");
    changed |= masts_row(car.masts);
    row("cable-valley");
    changed |= station_height_row(car.stations[0].z, 0);
    row("cable-mountain");
    changed |= station_height_row(car.stations[1].z, 1);
    row("cable-address");
    // In the field 0 stands for no address: an empty one is shown as 0, and 0 is turned back into
    // empty. The limit of 2048 keeps the rounded value within 16 bits.
    double address = car.address.value_or(0);
    ImGui::SetNextItemWidth(100);
    if (ui::number_field("cable-address", address, 0, 2048, 1, whole, {},
                         i18n::tr("cable-address-tip"))) {
        const long a = std::lround(address);
        car.address = a == 0 ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(a));
        changed = true;
    }
    ImGui::EndTable();
    return changed;
}

void panel(Editor &ed, const std::string &id) {
    CanvasState &canvas = ed.canvas_state();
    const auto &cars = ed.layout().cable_cars;
    const auto stored =
        std::find_if(cars.begin(), cars.end(), [&](const CableCar &c) { return c.id == id; });
    if (stored == cars.end()) {
        canvas.selection = Selection{};
        return;
    }
    const auto index = static_cast<std::size_t>(stored - cars.begin());
    // The rows change this copy, made anew every frame; the stored car changes by way of the edit
    // command below.
    CableCar copy = *stored;
    ui::text("cable-title", i18n::tr("cable-title"));
    // With a stale simulator, or one holding another number of cars, `index` could point at the
    // wrong car or past the end, so the button is left out.
    if (sim::Sim *live =
            ed.run_state().run_mode && !ed.core_state().sim_stale ? live_sim(ed) : nullptr;
        live && live->cable_cars.size() == cars.size()) {
        const bool running = live->cable_car_cabins(index).running;
        // The simulator's own switch: no edit of the plan.
        if (ui::button(i18n::tr(running ? "cable-stop" : "cable-start"), "cable-run"))
            live->cable_cars[index].running = !running;
        ImGui::Separator();
    }
    (void)fields_grid(copy);
    // Measured between the copy's two plan positions, so the station heights do not count.
    ui::text("cable-length",
             i18n::tr("cable-length",
                      {{"mm", i18n::fmt_decimal(Vec2::distance(copy.stations[0].pos,
                                                               copy.stations[1].pos),
                                                0)}}),
             style::theme(ui::context().dark).weak_text);
    // Comparing whole cars decides whether there is an edit, which is why the result of
    // fields_grid() is ignored: cabins moved from 8 to 8.3 round back to 8 and send nothing. The
    // id in the merge key keeps different cars apart.
    if (copy != *stored)
        (void)ed.apply_merging("cable " + id, edit::EditCommand(edit::PlaceCableCar{copy}),
                               ed.desktop().seconds());
    ImGui::Dummy(ImVec2(0, 6));
    if (ui::button(i18n::tr("cable-remove"), "cable-remove")) {
        (void)ed.apply(edit::EditCommand(edit::RemoveCableCar{id}));
        // Dropped along with the car, so the selection does not keep an id that is gone.
        canvas.selection = Selection{};
    }
}

} // namespace cable_ui

namespace canvas {

void draw_cable_cars(Editor &ed, ui::Painter &p) {
    CanvasState &canvas = ed.canvas_state();
    CarsState &car_state = ed.cars_state();
    const Layout &l = ed.layout();
    if (l.cable_cars.empty())
        return;
    const ImU32 accent =
        ImGui::ColorConvertFloat4ToU32(style::theme(ui::context().dark).accent);
    const ImU32 rope = ui::rgba(60, 60, 66), station = ui::rgba(120, 90, 60);
    const sim::Sim *live = ed.run_state().run_mode && sim_current(ed) ? live_sim(ed) : nullptr;
    for (std::size_t i = 0; i < l.cable_cars.size(); ++i) {
        const CableCar &c = l.cable_cars[i];
        Vec2 ends[2] = {c.stations[0].pos, c.stations[1].pos};
        // Changes the local end point alone, so rope and station box follow the drag while the
        // layout stays as it is.
        if (car_state.station_drag && car_state.station_drag->cable_car == c.id)
            ends[car_state.station_drag->station == 0 ? 0 : 1] = car_state.station_drag->point;
        const ImVec2 a = p.to_screen(ends[0]), b = p.to_screen(ends[1]);
        const bool selected =
            canvas.selection.kind == Selection::Kind::CableCar && canvas.selection.id == c.id;
        // Drawn before the rope, so the wide half-transparent band shows around the thin line
        // instead of covering it.
        if (selected)
            p.line(a, b, ui::Stroke{6, ui::with_opacity(accent, 0.5f)});
        p.line(a, b, ui::Stroke{1.5f, rope});
        // The boxes scale with the zoom down to a floor: half a side is 12 at zoom 2, while at
        // zoom 0.5 it would be 3 and is held at 4.
        const float half = std::max(6 * p.zoom(), 4.0f);
        for (const ImVec2 s : {a, b})
            p.box(ImVec2(s.x - half, s.y - half), ImVec2(s.x + half, s.y + half), 2, station,
                  ui::Stroke{1, selected ? accent : ui::rgba(30, 30, 30)});
        // Cabins are looked up by the car's position in the list, so they are left out while the
        // two lists differ in length.
        if (live && live->cable_cars.size() == l.cable_cars.size())
            for (const Vec3 &cabin : live->cable_car_cabins(i).cabins)
                p.disc(p.to_screen(cabin.xy()), std::max(4 * p.zoom(), 3.0f),
                       ui::rgba(200, 40, 40));
    }
}

} // namespace canvas
} // namespace cv::gui
