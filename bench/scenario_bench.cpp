// The scenario runner and what the program does around it: a long run on a
// large layout, the event-log digest, and reading a long recipe.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "cv/server/scenario.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/tracklib/library.hpp"
#include "program/recipe.hpp"

namespace {

using namespace cv;

// A ring of `edges` straight 200 mm edges, one detected section and one
// block per edge.
Layout ring(std::size_t edges) {
    Layout l;
    l.name = "ring";
    const double r = 200.0 * static_cast<double>(edges) / (2 * std::numbers::pi);
    auto at = [&](std::size_t i) {
        const double a = 2 * std::numbers::pi * static_cast<double>(i % edges) / static_cast<double>(edges);
        return Vec2{r * std::cos(a), r * std::sin(a)};
    };
    for (std::size_t i = 0; i < edges; ++i)
        l.nodes.push_back({"n" + std::to_string(i), {at(i).x, at(i).y, 0}});
    for (std::size_t i = 0; i < edges; ++i) {
        Edge e;
        e.id = "e" + std::to_string(i);
        e.a = "n" + std::to_string(i);
        e.b = "n" + std::to_string((i + 1) % edges);
        e.geometry = Straight{at(i), at(i + 1)};
        e.length_mm = length(e.geometry);
        Section s;
        s.id = "s" + std::to_string(i);
        s.intervals = {{e.id, 0, e.length_mm}};
        s.address = static_cast<std::uint16_t>(i + 1);
        Block b;
        b.id = "B" + std::to_string(i);
        b.sections = {s.id};
        l.edges.push_back(std::move(e));
        l.sections.push_back(std::move(s));
        l.blocks.push_back(std::move(b));
    }
    return l;
}

// Ten trains of a loco and a car, spread round the ring, all started at 0.
void BM_ScenarioRun(benchmark::State &state) {
    const Layout layout = ring(500);
    TrainsFile trains;
    server::scenario::Scenario s;
    s.max_sim_time_ms = 12000 * 10;
    server::scenario::ScriptItem go;
    go.on = server::scenario::trigger::At{0};
    go.commands.push_back(sim::cmd::Power{true});
    for (std::uint16_t k = 0; k < 10; ++k) {
        const std::string id = std::to_string(k);
        trains.vehicles.push_back(sim::loco_vehicle("L" + id, static_cast<std::uint16_t>(k + 3), 200));
        trains.vehicles.push_back(sim::car_vehicle("C" + id, 150, true));
        trains.consists.push_back(sim::consist_from_vehicles("T" + id, {"L" + id, "C" + id}));
        trains.placements.push_back(Placement{"T" + id, TrackPos{"e" + std::to_string(k * 50 + 10), 150.0, Dir::AtoB}, {}});
        go.commands.push_back(sim::cmd::LocoSpeed{static_cast<std::uint16_t>(k + 3), 50, true, std::nullopt});
    }
    s.script.push_back(go);
    s.expect.push_back(server::scenario::expect::NoEvents{});
    std::size_t events = 0;
    for (auto _ : state) {
        auto r = server::scenario::run(s, layout, trains);
        if (!r.ok()) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        events = r->event_count;
        benchmark::DoNotOptimize(r->hash);
    }
    state.counters["ticks"] = 12000;
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_ScenarioRun)->Unit(benchmark::kMillisecond);

void BM_EventLogHash(benchmark::State &state) {
    std::vector<sim::SimEvent> log;
    log.reserve(1'000'000);
    for (std::size_t i = 0; i < 1'000'000; ++i)
        log.push_back({i * 10, sim::event::Sensor{static_cast<std::uint16_t>(i % 500 + 1), i % 2 == 0,
                                                  "s" + std::to_string(i % 500), std::nullopt}});
    for (auto _ : state)
        benchmark::DoNotOptimize(server::scenario::event_log_hash(log));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1'000'000);
}
BENCHMARK(BM_EventLogHash)->Unit(benchmark::kMillisecond);

// 20,000 timed items that never fall due, over 600 s of simulated time on
// the demo loop: what the items cost each tick.
void BM_ScenarioTimedItems(benchmark::State &state) {
    server::scenario::Scenario s;
    s.max_sim_time_ms = 600'000;
    for (std::size_t i = 0; i < 20'000; ++i) {
        server::scenario::ScriptItem item;
        item.on = server::scenario::trigger::At{s.max_sim_time_ms + 1 + i};
        item.commands.push_back(sim::cmd::Power{true});
        s.script.push_back(std::move(item));
    }
    for (auto _ : state) {
        auto r = server::scenario::run(s, sim::demo::layout(), sim::demo::trains());
        if (!r.ok()) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(r->hash);
    }
    state.counters["items"] = 20'000;
    state.counters["ticks"] = 60'000;
}
BENCHMARK(BM_ScenarioTimedItems)->Unit(benchmark::kMillisecond);

// 2,000 pieces of one straight in four runs of 500: how building grows with
// the layout it builds.
void BM_RecipePieces(benchmark::State &state) {
    const auto runs = static_cast<std::size_t>(state.range(0));
    std::string text = "start 0 0 0\n";
    for (std::size_t i = 0; i < runs; ++i)
        text += "2200*500\n";
    const tracklib::Library &lib = tracklib::Library::global();
    for (auto _ : state) {
        auto r = program::recipe::read(text, Layout{}, lib);
        benchmark::DoNotOptimize(r.lines_not_built);
    }
    state.counters["pieces"] = static_cast<double>(runs * 500);
}
BENCHMARK(BM_RecipePieces)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// 500 pieces over 100 lines, with names, marks and comments. Until the
// editing operations come the lines stop at their first piece: this
// measures the reader and the builder's checks.
void BM_RecipeRead(benchmark::State &state) {
    std::string text = "system Maerklin H0 K\nlayer Main line\nstart 0 0 0\n";
    for (int i = 0; i < 100; ++i)
        text += "2200*2 2206=P" + std::to_string(i) + " 2200 2221- mark M" + std::to_string(i) + "  # line " +
                std::to_string(i) + "\n";
    const tracklib::Library &lib = tracklib::Library::global();
    for (auto _ : state) {
        auto r = program::recipe::read(text, Layout{}, lib);
        benchmark::DoNotOptimize(r.lines_not_built);
    }
}
BENCHMARK(BM_RecipeRead)->Unit(benchmark::kMillisecond);

} // namespace
