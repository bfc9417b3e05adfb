/*
 * Runs a train up the steep track runs of a layout in a simulation and tells for each whether it
 * climbs or stalls. run_all picks the longest consist that has a loco, or builds one with
 * default_train, gathers the runs at or above the wanted grade and hands them to run_one, steepest
 * first. run_one sets the train near the lower end of a run in a Sim of its own, gives it its top
 * speed and ticks until it stalls, has covered the run or runs out of time.
 */
#include "cv/sim/grade_check.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "cv/layout/consist.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"

namespace cv::sim {

namespace {

constexpr double kLocoMm = 200.0;
constexpr double kCarMm = 150.0;
constexpr std::size_t kMostCars = 666; // 100 m of cars
// Slower than this a train stands. One whose grade steepens as more of it
// gets onto the climb slows towards 0 without ever reaching it (its speed
// shrinks with the way left to where the locos can pull no more), so it
// stalls where it falls below this.
constexpr double kStandMmS = 1.0;

bool has_loco(const TrainsFile &f, const Consist &c) {
    return std::any_of(c.vehicles.begin(), c.vehicles.end(), [&](const ConsistVehicle &cv) {
        const Vehicle *v = vehicle_by_id(f, cv.vehicle);
        return v && std::holds_alternative<LocoSpec>(v->kind);
    });
}

double km_h(double v_mm_s, double scale) {
    return v_mm_s * scale * 3.6 / 1000.0;
}

} // namespace

namespace grade_check {

TrainsFile default_train(double length_mm) {
    std::size_t n = 1;
    // The cars fill what the loco leaves of the length, rounded up: 1500 mm gives ceil(1300 / 150)
    // = 9 cars. A length that is short or not finite leaves n at one car, and the cap is applied
    // before the cast, which is undefined for a number too large for std::size_t.
    const double wanted = std::ceil((length_mm - kLocoMm) / kCarMm);
    if (std::isfinite(wanted) && wanted > 1)
        n = wanted >= static_cast<double>(kMostCars) ? kMostCars : static_cast<std::size_t>(wanted);
    TrainsFile f;
    f.vehicles.push_back(loco_vehicle("loco", 3, kLocoMm));
    std::vector<std::string> members{"loco"};
    for (std::size_t k = 0; k < n; ++k) {
        std::string id = fmt::format("car{}", k);
        f.vehicles.push_back(car_vehicle(id, kCarMm, false));
        members.push_back(std::move(id));
    }
    Consist c = consist_from_vehicles("default", members);
    c.name = fmt::format("loco + {} cars", n);
    f.consists.push_back(std::move(c));
    return f;
}

std::optional<GradeRun> run_one(const Layout &layout, const TrainsFile &trains,
                                std::string_view train, double scale, const TrackRun &climb) {
    if (climb.nodes.empty() || climb.steps.empty())
        return std::nullopt;
    const Node *first = node_by_id(layout, climb.nodes.front());
    const Node *last = node_by_id(layout, climb.nodes.back());
    if (!first || !last)
        return std::nullopt;
    // Ends of equal height count as climbing in the order of the run.
    const bool uphill_along = first->pos.z <= last->pos.z;

    const double length = consist_length(trains, train);
    const double run_mm = climb.total_mm();
    // The start lies the train's length and 20 mm from the lower end, or at the far end of a
    // shorter run. A 1400 mm train on a 5000 mm run that falls along its order starts at 5000 -
    // 1420 = 3580 mm.
    const double s = std::min(length + 20.0, run_mm);
    std::optional<TrackRun::Location> at = climb.locate(uphill_along ? s : run_mm - s);
    if (!at)
        return std::nullopt;
    const RunStep &step = climb.steps[at->step];
    const Edge *edge = edge_by_id(layout, step.edge);
    if (!edge)
        return std::nullopt;
    // The location counts along the step, the placement from the edge's A end: 100 mm into a 300
    // mm edge run backwards is offset 200.
    const double offset = step.forward ? at->offset_mm : edge->length_mm - at->offset_mm;
    // Two reversals cancel: a backward step on a run climbed against its order is driven from A to
    // B again.
    const Dir heading = step.forward == uphill_along ? Dir::AtoB : Dir::BtoA;

    auto built = Sim::create(layout, SimConfig{10, 0, 300, 45.0});
    if (!built.ok())
        return std::nullopt;
    Sim sim = std::move(built).value();
    sim.set_trains(trains);
    if (sim.place(Placement{std::string(train), TrackPos{edge->id, offset, heading}, {}}))
        return std::nullopt;
    if (sim.trains.empty() || !sim.trains.front().loco)
        return std::nullopt;
    const std::uint16_t address = sim.trains.front().loco->address;
    const double v0 = sim.trains.front().loco->v_max_mm_s;
    sim.apply_command(cmd::Power{true});
    sim.apply_command(cmd::LocoSpeed{address, 100.0, true, std::nullopt});
    // The result gives v0 as the entry speed, so the train gets it here and need not gather speed
    // on the climb.
    sim.set_train_speed(train, v0);

    const double dt = static_cast<double>(sim.config.tick_ms) / 1000.0;
    // 180 s of simulated time, 18000 ticks at 10 ms each.
    const u64 steps = 180000 / sim.config.tick_ms;
    // What is left of the run from the start, less 1 mm. It is -1 when the train fills the run,
    // and the loop then ends after its first pass.
    const double limit = run_mm - s - 1.0;
    double d = 0, vmin = v0;
    bool stalled = false;
    for (u64 n = 1;; ++n) {
        sim.tick();
        if (sim.trains.empty())
            return std::nullopt;
        double v = sim.trains.front().speed_mm_s;
        // A speed of 0 is read again after one more tick before it is judged; the distance grows
        // by the second reading alone.
        if (v <= 0) {
            sim.tick();
            if (sim.trains.empty())
                return std::nullopt;
            v = sim.trains.front().speed_mm_s;
        }
        d += dt * v;
        if (v < vmin)
            vmin = v;
        if (sim.trains.front().stalled) {
            stalled = true;
            break;
        }
        if (d >= limit || n >= steps)
            break;
        // Tested after the distance and the time, so a slow train that has reached the end still
        // counts as climbing.
        if (v < kStandMmS) {
            stalled = true;
            vmin = 0;
            break;
        }
    }

    GradeRun r;
    r.run = climb.label(layout);
    r.edge = climb.steps.front().edge;
    r.grade_pct = grade::steepest_pct(layout, climb);
    r.train = std::string(train);
    r.train_length_mm = length;
    r.entry_speed_mm_s = v0;
    r.min_speed_mm_s = vmin;
    if (stalled) {
        r.stalled_at_mm = d;
        r.text = fmt::format("{}: the {:.0f} mm train stalls after {:.1f} m at {:.1f} %", r.run,
                             length, d / 1000.0, r.grade_pct);
    } else {
        r.text = fmt::format("{}: the {:.0f} mm train climbs at {:.1f} %, speed drops from {:.0f} "
                             "to {:.0f} km/h",
                             r.run, length, r.grade_pct, km_h(v0, scale), km_h(vmin, scale));
    }
    return r;
}

std::vector<GradeRun> run_all(const Layout &layout, const TrainsFile &trains,
                              double min_grade_pct) {
    const TrainsFile *file = &trains;
    std::string train = "default";
    const Consist *best = nullptr;
    double best_len = 0;
    for (const Consist &c : trains.consists) {
        if (!has_loco(trains, c))
            continue;
        const double len = consist_length(trains, c.id);
        // Of consists of the same length the last one wins.
        if (!best || std::strong_order(len, best_len) >= 0) {
            best = &c;
            best_len = len;
        }
    }
    // Declared out here because file may point to it until the last run is done.
    TrainsFile fallback;
    if (best) {
        train = best->id;
    } else {
        fallback = default_train(layout.settings.longest_train_mm.value_or(1500.0));
        file = &fallback;
    }
    const double scale = layout.settings.limits().scale;

    // The pointers lead into runs, which stays unchanged while they are used.
    std::vector<std::pair<double, const TrackRun *>> climbs;
    const std::vector<TrackRun> runs = grade::track_runs(layout);
    for (const TrackRun &run : runs) {
        const double g = grade::steepest_pct(layout, run);
        if (g >= min_grade_pct)
            climbs.emplace_back(g, &run);
    }
    // Steepest first; runs of equal grade keep the order track_runs gave them.
    std::stable_sort(climbs.begin(), climbs.end(), [](const auto &a, const auto &b) {
        return std::strong_order(a.first, b.first) > 0;
    });
    std::vector<GradeRun> out;
    // A run for which run_one gives no result is left out of the list.
    for (const auto &[g, run] : climbs)
        if (auto r = run_one(layout, *file, train, scale, *run))
            out.push_back(std::move(*r));
    return out;
}

} // namespace grade_check

} // namespace cv::sim
