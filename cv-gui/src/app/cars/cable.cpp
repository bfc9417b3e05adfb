/*
 * Lets the user place, find, select, move and delete cable cars on the plan. Pointer input is
 * tested against stations and ropes in screen points, and changes to the plan go through the
 * editor's edit commands. A station drag lives in the cars state from press to release, and the
 * plan changes only at the release. The input handler returns true when it has used the input, so
 * that the caller can offer it elsewhere otherwise.
 */
#include "app/cars/cable.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/tools/gesture.hpp"
#include "app/canvas/view/picks.hpp"
#include "app/core/editor.hpp"
#include "app/core/tool.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui::cable {

namespace {

// Pick radii are in screen points and so feel the same at every zoom; the length is in plan mm.
constexpr double kStationPoints = 10, kRopePoints = 5;
constexpr double kLengthMm = 1000;

Vec2 to_screen(const Editor &ed, Vec2 canvas_min, Vec2 plan) {
    const CanvasState &canvas = ed.canvas_state();
    return canvas_min + (plan - canvas.view.pan) * double{canvas.view.zoom};
}

// The newest selection: the car-system object selected before lets go.
void select(Editor &ed, const std::string &id) {
    CanvasState &canvas = ed.canvas_state();
    canvas.selected_edges.clear();
    ed.cars_state().car_selection.reset();
    canvas.selection = Selection{Selection::Kind::CableCar, id, 0, 0};
}

} // namespace

void add_cable_car(Editor &ed, Vec2 at) {
    CableCar car;
    car.stations[0].pos = at;
    car.stations[1].pos = at + Vec2{kLengthMm, 0};
    car.kind = CableKind::to_and_fro;
    car.cabins = 2;
    car.speed_mm_s = 40;
    // The new car is given no id here, so the ids are noted beforehand and the car whose id was
    // not among them is the new one. A failed edit leaves the selection as it was.
    std::set<std::string> before;
    for (const CableCar &c : ed.layout().cable_cars)
        before.insert(c.id);
    if (!ed.apply(edit::EditCommand(edit::PlaceCableCar{std::move(car)})).ok())
        return;
    for (const CableCar &c : ed.layout().cable_cars)
        if (!before.contains(c.id)) {
            select(ed, c.id);
            return;
        }
}

// Returns the place for the first station, half a length left of the canvas centre, so that the
// car ends up centred. With pan 0, zoom 0.5 and a canvas 800 wide, the centre is at 800 mm and the
// stations go to 300 and 1300.
Vec2 palette_click_point(const Editor &ed) {
    const CanvasState &canvas = ed.canvas_state();
    const ScreenRect &r = canvas.canvas_rect;
    const Vec2 centre =
        canvas.view.pan + Vec2{r.w / 2.0, r.h / 2.0} * (1.0 / double{canvas.view.zoom});
    return centre - Vec2{kLengthMm / 2, 0};
}

bool matches_search(std::span<const std::string> words) {
    std::string text = i18n::tr("cable-title") + " cable car seilbahn";
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of non-ASCII text can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Every word must occur somewhere in the text; an empty list matches. Only the text is
    // lowered, so the words are expected in lower case.
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string &w) { return text.find(w) != std::string::npos; });
}

std::optional<CableHit> hit_test(const Editor &ed, Vec2 canvas_min, Vec2 screen) {
    const auto &cars = ed.layout().cable_cars;
    // Goes from the back of the list, so of overlapping cars the later one is hit.
    for (auto it = cars.rbegin(); it != cars.rend(); ++it) {
        const Vec2 a = to_screen(ed, canvas_min, it->stations[0].pos);
        const Vec2 b = to_screen(ed, canvas_min, it->stations[1].pos);
        // Stations are tried before the rope, whose ends lie on them; the other way round a press
        // on a station would count as a rope hit.
        if (Vec2::distance(screen, a) <= kStationPoints)
            return CableHit{it->id, 0};
        if (Vec2::distance(screen, b) <= kStationPoints)
            return CableHit{it->id, 1};
        if (view::segment_distance(screen, a, b) <= kRopePoints)
            return CableHit{it->id, std::nullopt};
    }
    return std::nullopt;
}

bool canvas_interaction(Editor &ed, const CanvasInput &in) {
    CanvasState &canvas = ed.canvas_state();
    CarsState &car_state = ed.cars_state();
    if (!tool_spec(canvas.tool).picks || ed.run_state().run_mode)
        return false;
    // Deleting also clears the selection, which would otherwise go on naming the removed car.
    if (canvas.selection.kind == Selection::Kind::CableCar && in.keys && in.delete_pressed) {
        (void)ed.apply(edit::EditCommand(edit::RemoveCableCar{canvas.selection.id}));
        canvas.selection = Selection{};
        return true;
    }
    if (in.drag_started && !in.space) {
        // Tests where the button went down, as the pointer may have left the station by the time
        // the drag is recognised. A hit on the rope has no station and starts no drag.
        const std::optional<CableHit> hit = hit_test(ed, in.origin, in.press);
        if (!hit || !hit->station)
            return false;
        car_state.station_drag = StationDrag{hit->car, static_cast<int>(*hit->station),
                                             tools::plan_point(canvas, in, in.press)};
        canvas.selection = Selection{Selection::Kind::CableCar, hit->car, 0, 0};
        return true;
    }
    // Only the remembered point follows the pointer, so a whole drag becomes a single edit at the
    // release.
    if (car_state.station_drag && in.dragging) {
        car_state.station_drag->point = tools::plan_point(canvas, in, in.pointer);
        return true;
    }
    if (car_state.station_drag && in.drag_stopped) {
        // The drag is cleared first, so it ends even if the car is no longer found. The car is
        // looked up by id because the list may have changed since the press.
        const StationDrag d = *std::exchange(car_state.station_drag, std::nullopt);
        const auto &cars = ed.layout().cable_cars;
        const auto it = std::find_if(cars.begin(), cars.end(),
                                     [&](const CableCar &c) { return c.id == d.cable_car; });
        if (it != cars.end()) {
            // The edit takes a whole car, so a copy with its id and other values kept is changed
            // at one station.
            CableCar moved = *it;
            moved.stations[d.station == 0 ? 0 : 1].pos = d.point;
            (void)ed.apply(edit::EditCommand(edit::PlaceCableCar{std::move(moved)}));
        }
        return true;
    }
    if (!in.any_click())
        return false;
    const std::optional<CableHit> hit = hit_test(ed, in.origin, in.pointer);
    if (!hit)
        return false;
    select(ed, hit->car);
    canvas.marked_end.reset();
    return true;
}

bool run_mode_click(Editor &ed, Vec2 at) {
    CanvasState &canvas = ed.canvas_state();
    // `at` is a plan point. It is mapped with the canvas corner at zero, the same corner passed to
    // the hit test, so the corner's real position does not matter.
    const std::optional<CableHit> hit =
        hit_test(ed, {}, (at - canvas.view.pan) * double{canvas.view.zoom});
    if (!hit)
        return false;
    select(ed, hit->car);
    return true;
}

} // namespace cv::gui::cable
