// Run mode in the real editor: the cv-gui program on a private Xvfb with
// llvmpipe, in developer view, on the 10k club plan with its scenery and
// 50 trains of a locomotive and two cars, one on each of the first 50
// ovals (cv/testing/club_trains.hpp), all running, at the time factor the
// argument gives. The plan and its trains are made once and kept in the
// build tree (bench-data/); delete them there to make them anew.
//
// A frame is timed as the editor's frames follow one another: a client's
// query wakes the window, the frame's poll answers it, and the next query
// goes out at once, so each answer comes one frame after the last and the
// time between them is the frame's own (its work, no idle wait). Counters
// per frame: the CPU of the window's thread (`window_cpu_ms`), of
// llvmpipe's threads (`llvmpipe_cpu_ms`) and of the simulator's stepping
// thread (`steps_cpu_ms`), from /proc/<pid>/task/*/stat; `kept_time` is
// the simulated time that passed over the real time times the factor (1:
// the simulation keeps time), `sim_s` the simulated seconds that passed
// while measured; a run whose simulated time stood still is an error. Both
// come from the editor's own state answers, asked before and after the
// measured frames: its Frame lines go out every 100 ms of real time, and
// Google Benchmark's first short run (one frame of 14-25 ms) often read
// none, so that at factor 50, whose frames are the shortest, the clock
// seemed to stand still while the editor's ran at 50 times real time. No
// probe and no picture are written: the window draws what a user's window
// draws.
//
// Factors 1 / 10 / 50, ms a frame (window's thread, llvmpipe's threads: CPU
// ms a frame):
//   before, -Og at load 37-40: 50 (10.1, 26.7) / 168 (41.7, 55.2) / 318 (87.4,
//   75.3); at load 38-50 276-318 ms at 50. The window's thread ran every tick
//   in its poll, and each change of the occupied sections painted the kept
//   electrical overlay of the whole plan anew (its 3,933 sections, with a
//   whole simulator frame built to read which were occupied), and llvmpipe
//   drew its new picture: at factor 10 and more the occupancy changes in
//   every frame.
//   after, -Og at load 50-60: 64 (10.0, 21.0) ms at 1; 15-17 frames/s at every
//   factor (a client's queries, load 50).
//   Release, the same runs driven from a script (queries back to back, thread
//   times from /proc), the tree before and after side by side: at load 11-18
//   before 15-17 (10-12, 26-32) / 23.1 (17.9, 50.6) / 62.1 (32.9, 75.7), after
//   13.4 (8.8, 27.7) / 21.5 (8.8, 27.2) / 24.9 (10.7, 27.9), after the squared
//   distances; at load 19-28 before 15.4 (9.9, 26.0) / 46.5 (23.8, 56.9) /
//   78.1 (51.6, 78.8), after 13.4-23.9 (8.3-9.0, 25-30) / 21.4 (8.8, 26.4) /
//   15.8-26.9 (9.7-11.7, 28-30). Under load the window's own CPU stays at
//   8-12 ms while its frame doubles: it waits for llvmpipe's threads.
//   after, Release at load 34-42: 27.7 (7.9, 26.0) / 29.4 (7.7, 26.7) / 28.4
//   (9.9, 26.6); the ticks on their thread 0.1 / 0.3 / 1.0 ms a frame (about
//   7 us a tick), kept_time 1.00. The frame no longer grows with the factor;
//   at this load the window's thread is busy about a third of its frame and
//   waits for llvmpipe's threads, whose 26 ms of CPU a frame share the cores
//   with the other programs. Of the window's own CPU the largest part left is
//   the hover label's search of every path under the pointer (the pointer of
//   the display rests on the plan), then the log's count of safety events
//   over all events held.
//   after the hover label and the log follow what changed, Release, the tree
//   before and after one after the other (load 15-25): window_cpu_ms 3.4 /
//   4.1 / 2.7 -> 2.8 / 2.7 / 2.9. In these runs kept_time was 0 and the
//   stepping thread idle in both trees: the trains stood (the in-process
//   run_frame_bench's run them).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cv/json/parse.hpp"
#include "cv/protocol/client_msg.hpp"
#include "cv/sim/command.hpp"
#include "cv/testing/club_made.hpp"
#include "cv/testing/club_trains.hpp"
#include "cv/testing/temp_dir.hpp"
#include "once.hpp"
#include "real_editor.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cv;
using bench::Clock;
using bench::ms_since;

// The generated plan's copies, and its trains (one a copy): run once in
// the test command, a small plan of the same kind (bench/once.hpp).
int generated_copies() { return cv::bench_once::club_copies(test::kClubCopies10k); }
int generated_trains() { return std::min(test::kClubTrains, generated_copies()); }

// The generated club plan (plan 0) or the club-made one (plan 1) with its
// trains.
const std::pair<fs::path, fs::path> &club_run(std::int64_t plan) {
    static const std::pair<fs::path, fs::path> generated = test::cached_club_run(
        fs::path(CV_BENCH_DATA_DIR), {generated_copies(), true}, generated_trains());
    static const std::pair<fs::path, fs::path> made = []() -> std::pair<fs::path, fs::path> {
        if (!test::club_made_missing().empty())
            return {}; // its row skips
        static test::TempDir dir("cv-club-made");
        const fs::path plan = test::unzip_club_made(dir.path());
        return std::pair{plan, dir.path() / "club57.cv-trains.json"};
    }();
    return plan == 0 ? generated : made;
}

std::string routed(const sim::Command &c) {
    return protocol::ClientMsg{protocol::Routed{c, std::nullopt}}.to_line();
}

// The end of what the editor wrote to its standard error.
std::string last_words(const gui::test::GuiProcess &g) {
    const std::string e = g.stderr_text();
    return e.size() > 400 ? e.substr(e.size() - 400) : e;
}

// The editor's simulated time by its answer to a state query, and when
// the answer came; none when no answer came.
struct SimTime {
    double ms = 0;
    Clock::time_point at;
};
std::optional<SimTime> asked_sim_time(bench::EditorClient &c) {
    c.line.send(R"({"type":"Query","what":"state"})");
    const auto t0 = Clock::now();
    while (ms_since(t0) < 60000) {
        const std::optional<std::string> l = c.line.line(60000);
        if (!l || l->find(R"("QueryResult")") == std::string::npos)
            continue;
        const auto v = json::parse(*l);
        const json::Value *data = v.ok() && v->is_object() ? v->find("data") : nullptr;
        const json::Value *ms = data && data->is_object() ? data->find("time_ms") : nullptr;
        if (!ms || !ms->is_number())
            return std::nullopt;
        return SimTime{ms->to_double(), Clock::now()};
    }
    return std::nullopt;
}

void BM_RealRunMode(benchmark::State &state) {
    const double factor = static_cast<double>(state.range(0));
    const auto &[plan, trains] = club_run(state.range(1));
    if (plan.empty())
        return cv::bench_once::skip_unavailable(state, test::club_made_missing());
    bench::RealEditor editor("cv-run-bench",
                             {plan.string(), "--trains", trains.string(), "--run", "--developer"},
                             {"CV_GUI_CAPTURE=", "CV_GUI_PROBE="});
    gui::test::GuiProcess &g = editor.g;
    const std::unique_ptr<bench::EditorClient> viewer =
        bench::welcomed_client(editor, "viewer", std::chrono::milliseconds(180000));
    if (!viewer)
        return state.SkipWithError(("the editor did not open the plan: " + last_words(g)).c_str());
    bench::EditorClient driver(editor.port, "controller");
    if (!driver.until("Welcome"))
        return state.SkipWithError(("no Welcome for the controller: " + last_words(g)).c_str());
    driver.line.send(routed(sim::Command(sim::cmd::Power{true})));
    for (int i = 1, n = state.range(1) == 0 ? generated_trains() : test::kClubTrains; i <= n; ++i)
        driver.line.send(routed(sim::Command(
            sim::cmd::LocoSpeed{static_cast<std::uint16_t>(i), 60, true, std::nullopt})));
    viewer->line.send(protocol::ClientMsg{protocol::Control{protocol::ctl::SimControl{
                                              protocol::act::TimeFactor{factor}}}}
                          .to_line());
    // The ground, the checks and the trains under way: the frames settle
    // (run once, a second: the row's path, not its figures).
    const auto settle = Clock::now();
    while (ms_since(settle) < (cv::bench_once::once() ? 1000 : 8000)) {
        if (!viewer->next_frame("placements"))
            return state.SkipWithError(("no answer while settling: " + last_words(g)).c_str());
        driver.drain();
    }
    const std::optional<SimTime> sim0 = asked_sim_time(*viewer);
    if (!sim0)
        return state.SkipWithError(("no simulated time in the state answer: " + last_words(g)).c_str());
    const bench::ThreadTimes before = bench::thread_times(g.pid());
    std::int64_t frames = 0;
    std::vector<double> frame_ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        viewer->line.send(R"({"type":"Query","what":"placements"})");
        if (!viewer->until("QueryResult"))
            return state.SkipWithError(("no answer: " + last_words(g)).c_str());
        frame_ms.push_back(ms_since(t0));
        driver.drain();
        ++frames;
    }
    const bench::ThreadTimes after = bench::thread_times(g.pid());
    // A frame that degrades with the load in steps shows in the tail.
    std::sort(frame_ms.begin(), frame_ms.end());
    if (!frame_ms.empty()) {
        state.counters["p95_ms"] = frame_ms[frame_ms.size() * 95 / 100];
        state.counters["max_ms"] = frame_ms.back();
    }
    std::optional<SimTime> sim1 = asked_sim_time(*viewer);
    // Run once, the row's one frame takes a few milliseconds and can fall
    // between two steps of the simulation (at factor 1 on the club-made plan
    // under the sanitizers it did): ask until a step came, for at most ten
    // seconds, so that the check below still finds a simulation that stands.
    for (const auto asked = Clock::now();
         cv::bench_once::once() && sim1 && sim1->ms <= sim0->ms && ms_since(asked) < 10000;) {
        driver.drain();
        sim1 = asked_sim_time(*viewer);
    }
    if (!sim1)
        return state.SkipWithError(("no simulated time in the state answer: " + last_words(g)).c_str());
    const double n = static_cast<double>(frames);
    state.counters["frames_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["window_cpu_ms"] = (after.window - before.window) * 1e3 / n;
    state.counters["llvmpipe_cpu_ms"] = (after.llvmpipe - before.llvmpipe) * 1e3 / n;
    state.counters["steps_cpu_ms"] = (after.steps - before.steps) * 1e3 / n;
    const double sim_ms = sim1->ms - sim0->ms;
    state.counters["sim_s"] = sim_ms / 1000;
    if (sim_ms > 0 && sim1->at > sim0->at)
        state.counters["kept_time"] =
            sim_ms / (std::chrono::duration<double, std::milli>(sim1->at - sim0->at).count() * factor);
    (void)g.terminate();
    // Frames of a standing simulation measure nothing of run mode.
    if (sim_ms <= 0)
        state.SkipWithError("the simulated time did not advance: the editor is not running its trains");
}
// Arguments: the time factor, the plan (0 the generated club plan, 1 the
// club-made one).
BENCHMARK(BM_RealRunMode)
    ->ArgsProduct({{1, 10, 50}, {0, 1}})
    ->MinTime(cv::bench_once::min_time(5.0))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
