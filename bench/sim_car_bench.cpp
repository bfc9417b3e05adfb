// The car system in the tick: 30 road vehicles on a ring road with magnets
// and IR beacons beside it, 20 trains on a ring of track around it. The
// server runs up to 100,000 ticks per second at time factor 1000; with cars
// a tick must keep to 20,000 per second or more (50 µs).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"

namespace {

// A ring of `n` straight edges of radius `r`, ids "<prefix><k>".
void ring(cv::Layout &l, const std::string &prefix, int n, double r, bool guide) {
    auto node = [&](int k) { return prefix + "n" + std::to_string(k % n); };
    auto at = [&](int k) {
        const double a = 2 * std::numbers::pi * k / n;
        return cv::Vec2{r * std::cos(a), r * std::sin(a)};
    };
    for (int k = 0; k < n; ++k)
        l.nodes.push_back({node(k), {at(k).x, at(k).y, 0}});
    for (int k = 0; k < n; ++k) {
        cv::Edge e;
        e.id = prefix + std::to_string(k);
        e.a = node(k);
        e.b = node(k + 1);
        e.geometry = cv::Straight{at(k), at(k + 1)};
        e.length_mm = cv::length(e.geometry);
        e.guide = guide;
        l.edges.push_back(std::move(e));
    }
}

cv::sim::Sim car_sim() {
    cv::Layout l;
    ring(l, "g", 240, 5000, true);  // 31 m of road, 131 mm edges
    ring(l, "r", 240, 5600, false); // track round it
    for (int k = 0; k < 10; ++k)
        l.magnets.push_back({"m" + std::to_string(k), "g" + std::to_string(24 * k + 5), 60, 0,
                             k % 2 ? "SN" : "SSN", 15, std::nullopt, ""});
    for (int k = 0; k < 4; ++k) {
        cv::IrModule m;
        m.id = "ir" + std::to_string(k);
        m.outputs = {cv::IrOutput{"L1", "g" + std::to_string(60 * k + 30), 60, 0, cv::Dir::BtoA, 0,
                                  300, 150, 30, std::nullopt}};
        m.states = {cv::IrState{"on", {}, {{cv::IrCommand{"speed", 40, cv::IrRange::normal}}}}};
        m.default_state = "on";
        l.ir_modules.push_back(std::move(m));
    }
    cv::sim::Sim s = std::move(cv::sim::Sim::create(std::move(l), {}).value());

    cv::TrainsFile f;
    for (int k = 0; k < 20; ++k) {
        const std::string loco = "l" + std::to_string(k);
        f.vehicles.push_back(cv::sim::loco_vehicle(loco, static_cast<std::uint16_t>(k + 1), 200));
        f.consists.push_back(cv::sim::consist_from_vehicles("T" + std::to_string(k), {loco}));
    }
    cv::RoadVehicle truck;
    truck.id = "truck";
    truck.links = {cv::Link{100, 40, 40, 60, 20, 0, std::nullopt}};
    truck.arm_mm = 10;
    truck.cruise_mm_s = 100;
    truck.accel_mm_s2 = 200;
    truck.decel_mm_s2 = 200;
    truck.stop_decel_mm_s2 = 400;
    truck.hall_radius_mm = 5;
    f.road_vehicles = {truck};
    for (int k = 0; k < 30; ++k) {
        cv::CarPlacement p;
        p.id = "c" + std::to_string(k);
        p.vehicle = "truck";
        p.at = {"g" + std::to_string(8 * k), 10, cv::Dir::AtoB};
        f.car_placements.push_back(std::move(p));
    }
    s.set_trains(f);
    for (int k = 0; k < 20; ++k) {
        if (s.place({"T" + std::to_string(k), cv::TrackPos{"r" + std::to_string(12 * k), 100,
                                                           cv::Dir::AtoB},
                     {}}))
            std::abort();
        s.apply_command(cv::sim::cmd::LocoSpeed{static_cast<std::uint16_t>(k + 1), 50, true, {}});
    }
    if (s.place_road_vehicles(f))
        std::abort();
    for (int i = 0; i < 300; ++i) // up to speed
        s.tick();
    return s;
}

void BM_TickWithCars(benchmark::State &state) {
    cv::sim::Sim s = car_sim();
    for (auto _ : state)
        s.tick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickWithCars)->Unit(benchmark::kMicrosecond);

} // namespace
