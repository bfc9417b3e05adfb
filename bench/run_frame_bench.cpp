// Run mode without a window: one whole editor frame (the server polled,
// the plan with its run overlays, the run panel and a log of 400 events)
// over 5,000 edges with 20 trains running and 300 blocks, on the
// renderer-less context; and the pieces a frame or an import leans on:
// the gap search over 3,000 open ends, the placement preview of 20 trains
// and the import summary of 10,000 edges.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/run/run.hpp"
#include "app/windows/import_summary.hpp"
#include "cv/layout/join.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "loco_trains.hpp"
#include "plan_fixtures.hpp"

namespace {

using namespace cv;
using cv::gui::App;

constexpr std::size_t kEdges = 5000, kTrains = 20, kBlocks = 300, kEvents = 400;

// A section and a block on each of the first `blocks` edges.
Layout run_plan(std::size_t edges, std::size_t blocks) {
    Layout l = gui::test::chain(edges);
    for (std::size_t i = 1; i <= blocks; ++i) {
        Section s;
        s.id = "s" + std::to_string(i);
        s.intervals = {{"e" + std::to_string(i * 10), 0, 100}};
        s.block = "B" + std::to_string(i);
        l.sections.push_back(s);
        Block b;
        b.id = "B" + std::to_string(i);
        b.sections = {s.id};
        l.blocks.push_back(b);
    }
    return l;
}

// The demo's first locomotive copied into `n` one-loco trains spread
// along the chain.
TrainsFile spread_trains(std::size_t n, std::size_t edges) {
    std::vector<TrackPos> fronts;
    for (std::size_t i = 0; i < n; ++i)
        fronts.push_back(TrackPos{"e" + std::to_string(1 + i * (edges / n) + 2), 50, Dir::AtoB});
    return ::bench::loco_trains(fronts);
}

struct Editor {
    gui::test::FakePlatform platform;
    std::unique_ptr<App> app;
    std::unique_ptr<gui::test::Driver> driver;
    Editor() {
        (void)tracklib::Library::global();
        gui::Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        app->replace_layout(run_plan(kEdges, kBlocks), std::nullopt);
        app->trains = spread_trains(kTrains, kEdges);
        app->developer = true; // the block overlay
        app->restart_sim();
        app->set_run_mode(true);
        app->sim_server->command(sim::Command(sim::cmd::Power{true}));
        for (std::size_t i = 0; i < kTrains; ++i)
            app->sim_server->command(sim::Command(
                sim::cmd::LocoSpeed{static_cast<std::uint16_t>(i + 1), 40, true, std::nullopt}));
        app->sim_server->play();
        driver = std::make_unique<gui::test::Driver>(*app);
        driver->ui.probe = nullptr; // what a user's frame has
        driver->frames(2);
        if (sim::Sim *sim = gui::live_sim(*app))
            for (std::size_t i = 0; i < kEvents; ++i)
                sim->push_event(sim::event::Sensor{static_cast<std::uint16_t>(i % 300 + 1),
                                                   i % 2 == 0, "s" + std::to_string(i % 300 + 1),
                                                   std::nullopt});
    }
};

void BM_RunFrame(benchmark::State &state) {
    Editor ed;
    for (auto _ : state)
        ed.driver->frame();
    const sim::Sim *sim = gui::live_sim(*ed.app);
    state.counters["trains"] = sim ? double(sim->trains.size()) : 0;
    state.counters["blocks"] = double(ed.app->layout().blocks.size());
}
BENCHMARK(BM_RunFrame)->Unit(benchmark::kMillisecond);

void BM_FindGaps(benchmark::State &state) {
    const Layout l = gui::test::chain(1500, 10); // 3,000 open ends, 1,499 gaps
    std::size_t gaps = 0;
    for (auto _ : state)
        gaps = find_gaps(l).size();
    state.counters["open_ends"] = double(open_end_nodes(l).size());
    state.counters["gaps"] = double(gaps);
}
BENCHMARK(BM_FindGaps)->Unit(benchmark::kMillisecond);

void BM_RefreshPreview(benchmark::State &state) {
    Editor ed;
    ed.app->set_run_mode(false);
    for (auto _ : state) {
        ed.app->vehicles_stale = true;
        ed.app->refresh_preview();
    }
    state.counters["placements"] = double(ed.app->trains.placements.size());
}
BENCHMARK(BM_RefreshPreview)->Unit(benchmark::kMillisecond);

void BM_ImportSummary(benchmark::State &state) {
    const Layout l = gui::test::chain(10000, 10);
    std::vector<server::ImportReport> reports(2);
    for (std::size_t i = 0; i < 2000; ++i)
        reports[i % 2].unknown.push_back({"S" + std::to_string(i), i, "symbol (no track)"});
    std::size_t lines = 0;
    for (auto _ : state)
        lines = gui::ImportSummary::build(l, tracklib::Library::global(), reports, std::nullopt, 0)
                    .lines.size();
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_ImportSummary)->Unit(benchmark::kMillisecond);

} // namespace
