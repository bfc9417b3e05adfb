#include "app/cars/cable.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "app/app.hpp"
#include "app/canvas/tools/canvas_input.hpp"
#include "app/canvas/tools/gesture.hpp"
#include "app/canvas/view/picks.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::gui::cable {

namespace {

constexpr double kStationPoints = 10, kRopePoints = 5;
constexpr double kLengthMm = 1000;

Vec2 to_screen(const App &app, Vec2 canvas_min, Vec2 plan) {
    return canvas_min + (plan - app.view.pan) * double{app.view.zoom};
}

// The newest selection: the car-system object selected before lets go.
void select(App &app, const std::string &id) {
    app.selected_edges.clear();
    app.car_selection.reset();
    app.selection = Selection{Selection::Kind::CableCar, id, 0, 0};
}

} // namespace

void add_cable_car(App &app, Vec2 at) {
    CableCar car;
    car.stations[0].pos = at;
    car.stations[1].pos = at + Vec2{kLengthMm, 0};
    car.kind = CableKind::to_and_fro;
    car.cabins = 2;
    car.speed_mm_s = 40;
    std::set<std::string> before;
    for (const CableCar &c : app.layout().cable_cars)
        before.insert(c.id);
    if (!app.apply(edit::EditCommand(edit::PlaceCableCar{std::move(car)})).ok())
        return;
    for (const CableCar &c : app.layout().cable_cars)
        if (!before.contains(c.id)) {
            select(app, c.id);
            return;
        }
}

Vec2 palette_click_point(const App &app) {
    const ScreenRect &r = app.canvas_rect;
    const Vec2 centre =
        app.view.pan + Vec2{r.w / 2.0, r.h / 2.0} * (1.0 / double{app.view.zoom});
    return centre - Vec2{kLengthMm / 2, 0};
}

bool matches_search(std::span<const std::string> words) {
    std::string text = i18n::tr("cable-title") + " cable car seilbahn";
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string &w) { return text.find(w) != std::string::npos; });
}

std::optional<CableHit> hit_test(const App &app, Vec2 canvas_min, Vec2 screen) {
    const auto &cars = app.layout().cable_cars;
    for (auto it = cars.rbegin(); it != cars.rend(); ++it) {
        const Vec2 a = to_screen(app, canvas_min, it->stations[0].pos);
        const Vec2 b = to_screen(app, canvas_min, it->stations[1].pos);
        if (Vec2::distance(screen, a) <= kStationPoints)
            return CableHit{it->id, 0};
        if (Vec2::distance(screen, b) <= kStationPoints)
            return CableHit{it->id, 1};
        if (view::segment_distance(screen, a, b) <= kRopePoints)
            return CableHit{it->id, std::nullopt};
    }
    return std::nullopt;
}

bool canvas_interaction(App &app, const CanvasInput &in) {
    if (!tool_spec(app.tool).picks || app.run_mode)
        return false;
    if (app.selection.kind == Selection::Kind::CableCar && in.keys && in.delete_pressed) {
        (void)app.apply(edit::EditCommand(edit::RemoveCableCar{app.selection.id}));
        app.selection = Selection{};
        return true;
    }
    if (in.drag_started && !in.space) {
        const std::optional<CableHit> hit = hit_test(app, in.origin, in.press);
        if (!hit || !hit->station)
            return false;
        app.station_drag = StationDrag{hit->car, static_cast<int>(*hit->station),
                                       tools::plan_point(app, in, in.press)};
        app.selection = Selection{Selection::Kind::CableCar, hit->car, 0, 0};
        return true;
    }
    if (app.station_drag && in.dragging) {
        app.station_drag->point = tools::plan_point(app, in, in.pointer);
        return true;
    }
    if (app.station_drag && in.drag_stopped) {
        const StationDrag d = *std::exchange(app.station_drag, std::nullopt);
        const auto &cars = app.layout().cable_cars;
        const auto it = std::find_if(cars.begin(), cars.end(),
                                     [&](const CableCar &c) { return c.id == d.cable_car; });
        if (it != cars.end()) {
            CableCar moved = *it;
            moved.stations[d.station == 0 ? 0 : 1].pos = d.point;
            (void)app.apply(edit::EditCommand(edit::PlaceCableCar{std::move(moved)}));
        }
        return true;
    }
    if (!in.any_click())
        return false;
    const std::optional<CableHit> hit = hit_test(app, in.origin, in.pointer);
    if (!hit)
        return false;
    select(app, hit->car);
    app.marked_end.reset();
    return true;
}

bool run_mode_click(App &app, Vec2 at) {
    const std::optional<CableHit> hit =
        hit_test(app, {}, (at - app.view.pan) * double{app.view.zoom});
    if (!hit)
        return false;
    select(app, hit->car);
    return true;
}

PlanGesture cable_gesture() {
    return PlanGesture{.order = 70, .name = "cable cars", .take = &canvas_interaction};
}

} // namespace cv::gui::cable
