// Run mode without a window: one whole editor frame (the server polled,
// the plan with its run overlays, the run panel and the log) on the 10k
// club plan with its scenery and 50 trains of a locomotive and two cars,
// all running, in developer view: the plan and trains of run_mode_bench
// (cv/testing/club_trains.hpp, kept in the build tree's bench-data/), on
// the renderer-less context, at the time factor the argument gives; and the
// pieces a frame or an import leans on: the gap search over 3,000 open
// ends, the placement preview of the club plan's trains and the import
// summary of 10,000 edges.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/run/run.hpp"
#include "app/windows/import_summary.hpp"
#include "cv/layout/join.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/club_trains.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "once.hpp"
#include "plan_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cv;
using cv::gui::App;

// The 10k club plan's copies and its trains (one a copy): run once in the
// test command, a small plan of the same kind (bench/once.hpp).
int club_copies() { return cv::bench_once::club_copies(test::kClubCopies10k); }
int club_trains() { return std::min(test::kClubTrains, club_copies()); }

// The 10k club plan with its scenery and its trains' file, made once.
const std::pair<fs::path, fs::path> &club_run() {
    static const std::pair<fs::path, fs::path> files =
        test::cached_club_run(fs::path(CV_BENCH_DATA_DIR), {club_copies(), true}, club_trains());
    return files;
}

// The editor's arguments for the club run: opened as the real program
// opens it from its command line, in run mode and developer view (the
// block overlay), no start page, no listener of its own.
gui::Args club_run_args() {
    const auto &[plan, trains] = club_run();
    gui::Args args;
    args.file = plan.string();
    args.trains = trains.string();
    args.run = true;
    args.developer = true;
    args.no_start = true;
    args.port = 0;
    return args;
}

// A frame of a window drawing at 60 frames a second: the simulator's
// clock moves this much between two.
constexpr std::chrono::milliseconds kFrame{16};

struct Editor {
    gui::test::FakePlatform platform;
    std::unique_ptr<App> app;
    std::unique_ptr<gui::test::Driver> driver;
    explicit Editor(double factor) {
        (void)tracklib::Library::global();
        app = std::make_unique<App>(platform, club_run_args(), nullptr);
        app->sim_server->command(sim::Command(sim::cmd::Power{true}));
        for (int i = 1; i <= club_trains(); ++i)
            app->sim_server->command(sim::Command(
                sim::cmd::LocoSpeed{static_cast<std::uint16_t>(i), 60, true, std::nullopt}));
        (void)app->sim_server->set_time_factor(factor);
        driver = std::make_unique<gui::test::Driver>(*app);
        driver->ui.probe = nullptr; // what a user's frame has
        // As the window's renderer: the plan's lists reach past 16-bit indices.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        // The trains under way and the kept layers painted; the pointer
        // then rests over the middle of the plan, as a user's does.
        for (int i = 0; i < 60; ++i)
            frame();
        const gui::ScreenRect r = app->canvas_rect;
        driver->move_to(ImVec2(r.x + r.w / 2, r.y + r.h / 2));
        for (int i = 0; i < 5; ++i)
            frame();
    }
    void frame() {
        platform.advance(kFrame);
        driver->frame();
    }
};

// Factors 1 / 10 / 50, ms a frame, Release, the tree before and after side
// by side (load 16-19): before the hover label searched the paths under the
// resting pointer and the log worded its 400 entries every frame: 8.4-9.0 /
// 8.4-8.6 / 8.7-8.9; after both follow what changed: 6.5-7.1 / 6.3-6.5 /
// 6.4-7.0. 1-19 simulator events a frame.
void BM_RunFrame(benchmark::State &state) {
    Editor ed(static_cast<double>(state.range(0)));
    const sim::Sim *sim = gui::live_sim(*ed.app);
    const std::uint64_t events0 = sim ? sim->events.size() : 0;
    for (auto _ : state)
        ed.frame();
    sim = gui::live_sim(*ed.app);
    state.counters["trains"] = sim ? double(sim->trains.size()) : 0;
    state.counters["blocks"] = double(ed.app->layout().blocks.size());
    state.counters["events_per_frame"] =
        sim ? double(sim->events.size() - events0) / double(state.iterations()) : 0;
    std::size_t moving = 0;
    if (sim)
        for (const auto &t : sim->trains)
            moving += t.speed_mm_s != 0;
    state.counters["moving"] = double(moving);
}
BENCHMARK(BM_RunFrame)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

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
    Editor ed(1);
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
