// The real editor on the club plans (cv/testing/club_plan.hpp): the cv-gui
// program on a private Xvfb with llvmpipe, driven from outside as a user
// and a client drive it: started with --layout until a frame shows the
// track, a client's move until it is answered and drawn, and the frames a
// second it draws at rest and with the whole plan selected (Ctrl+A).
// Times are wall-clock; the editor's own frames do the work, this process
// only waits.
//
// Arguments (copies, scenery): 11 copies are 1,947 pieces, 2,134 edges,
// 759 sections, 253 blocks, 957 gaps on 11 boards; 57 copies 10,089
// pieces, 11,058 edges, 3,933 sections, 1,311 blocks, 4,959 gaps on 57
// boards; scenery 1 gives each board a hill, a pond, a forest and a road.
// "before" is the tree these benchmarks came with, "after" the one that made
// the editor fast (Release, this machine, measured while other builds ran:
// load about 17 on 15 cores). Where the time goes is in the notes of the
// in-process benchmarks of the same plans (gui_frame_bench's BM_Club*):
// the open builds the ground on the frame, a move rebuilds it, the frames
// after Ctrl+A look every selected edge up by id.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "cv/base/check.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/geom.hpp"
#include "cv/testing/club_made.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/flex_yard_plan.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/library.hpp"
#include "once.hpp"
#include "real_editor.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cv;
using bench::Clock;
using bench::ms_since;

// The copies argument of the plan a club made (cv/testing/club_made.hpp),
// with its trains, in place of a generated one.
constexpr int kClubMade = 0;
// The copies argument of the flex-rich N-scale module plan
// (cv/testing/flex_yard_plan.hpp: 110 modules, 8,800 pieces, 1,100 of
// them flex, 880 turnouts, a hill, a pond, a forest and a road a board).
constexpr int kFlexYard = -1;

// Run once in the test command (bench/once.hpp), the generated plans are
// small ones of the same kinds, 3 copies for 11 or 57 and 3 modules of the
// flex-rich plan for 110, and the rows' fixed rests are short: the run
// finds a row that aborts, and under the sanitizers the editors opening
// the 10k plans, row after row, outlasted the run's limit.
constexpr int kOnceCopies = 3;
int flex_yard_modules() { return cv::bench_once::once() ? 3 : test::kFlexYardModules; }

// The copies of the generated plan a row's arguments name, as above;
// kClubMade and kFlexYard as they stand.
int copies_of(const benchmark::State &state) {
    const int copies = static_cast<int>(state.range(0));
    return copies > 0 && cv::bench_once::once() ? std::min(copies, kOnceCopies) : copies;
}

// A fixed rest of `s` seconds, a tenth of it run once.
std::chrono::milliseconds rest_s(double s) {
    return std::chrono::milliseconds(static_cast<long>(s * (cv::bench_once::once() ? 100 : 1000)));
}

// The plan's file, written once per process and argument pair.
const fs::path &club_file(const benchmark::State &state) {
    static test::TempDir dir("cv-club-bench");
    static std::map<std::pair<int, bool>, fs::path> files;
    const std::pair<int, bool> key{copies_of(state), state.range(1) != 0};
    auto it = files.find(key);
    if (it == files.end())
        it = files
                 .emplace(key, key.first == kClubMade ? test::unzip_club_made(dir.path())
                               : key.first == kFlexYard
                                   ? test::write_flex_yard_plan(dir.path(), flex_yard_modules())
                                   : test::write_club_plan(dir.path(), {key.first, key.second}))
                 .first;
    return it->second;
}

// Skips the row of the club-made plan where its files are absent; true
// then, and the benchmark returns at once.
bool skipped(benchmark::State &state) {
    if (state.range(0) != kClubMade)
        return false;
    const std::string missing = test::club_made_missing();
    if (!missing.empty())
        cv::bench_once::skip_unavailable(state, missing);
    return !missing.empty();
}

// Whether the editor's display lacks X's XTest, which xdotool's buttons,
// wheel and keys go through (as does this file's own release, `XButton`):
// true once the row has stopped as one that cannot run here.
bool without_xtest(benchmark::State &state, const gui::test::GuiProcess &g);

// The club-made plan for the copies 0, else the generated one.
const fs::path &plan_of(const benchmark::State &state) { return club_file(state); }

void club_plans(benchmark::internal::Benchmark *b) {
    b->Args({test::kClubCopies2k, 1})
        ->Args({test::kClubCopies10k, 0})
        ->Args({test::kClubCopies10k, 1})
        ->Args({kClubMade, 1})
        ->Unit(benchmark::kMillisecond);
}

// A plain straight of the plan's middle copy (of the club's plan, one of
// its middle board).
std::string middle_straight(const benchmark::State &state) {
    if (state.range(0) == kClubMade)
        return test::kClubMadePiece;
    if (state.range(0) == kFlexYard)
        return test::flex_yard_straight(flex_yard_modules() / 2);
    return "p" + std::to_string(copies_of(state) / 2 * test::kClubPiecesPerCopy + 116);
}

void club_args(benchmark::internal::Benchmark *b) {
    club_plans(b);
    b->UseRealTime();
}

// The kept plan layers' paints so far, per layer, from the probe's
// "kept-layers" entry ("boards 1 track 2 ..."); empty before the first.
std::map<std::string, int> kept_paints(const gui::test::GuiProcess &g) {
    std::map<std::string, int> out;
    const auto entry = g.probed("kept-layers");
    if (!entry)
        return out;
    std::istringstream words(entry->value);
    std::string name;
    int n = 0;
    while (words >> name >> n)
        out[name] = n;
    return out;
}

// Whether the last frame the editor wrote painted the plan fitted into its
// canvas: the canvas's view ("zoom pan.x pan.y") away from an empty plan's.
bool shows_track(const gui::test::GuiProcess &g) {
    const auto canvas = g.probed("canvas");
    if (!canvas)
        return false;
    double zoom = 0;
    try {
        zoom = std::stod(canvas->value);
    } catch (...) {
        return false;
    }
    // An empty plan shows 1:1; the club plans fitted are far smaller. The
    // track layer painted: the editor's first frame may wait for the
    // panels' sizes.
    return zoom > 0 && zoom < 0.5 && kept_paints(g)["track"] > 0;
}

// The editor started on the plan and its first frame showing the track.
struct Running : bench::RealEditor {
    double open_ms = 0; // started to the track shown; 0 when it was not
    // `env`: more of the editor's variables (e.g. CV_GUI_PROBE_HEAP=1).
    explicit Running(const fs::path &plan, std::vector<std::string> env = {})
        : RealEditor("cv-club-run", {"--layout", plan.string()}, plus_capture(std::move(env))) {
        if (gui::test::wait_until([&] { return !g.running() || shows_track(g); },
                                  std::chrono::milliseconds(120000)) &&
            g.running())
            open_ms = ms_since(started);
    }
    bool ok() { return open_ms > 0 && g.running(); }
    static std::vector<std::string> plus_capture(std::vector<std::string> env) {
        env.insert(env.begin(), "CV_GUI_CAPTURE=");
        return env;
    }
    // An editor client, its Welcome taken within a minute; none without one.
    std::unique_ptr<bench::EditorClient> client() {
        auto c = std::make_unique<bench::EditorClient>(port, "editor");
        if (!c->until("Welcome"))
            c.reset();
        return c;
    }
};

// An editor showing its plan, with a client past its Welcome, its window
// and its canvas; `error` says which is missing, to skip with.
struct Driven {
    std::unique_ptr<bench::EditorClient> c;
    std::optional<std::string> window;
    std::optional<gui::ui::ProbeEntry> canvas;
    const char *error = nullptr;
    explicit Driven(Running &r) {
        if (!r.ok()) {
            error = "the editor did not show the plan";
            return;
        }
        c = r.client();
        window = r.g.window();
        canvas = r.g.probed("canvas");
        if (!c)
            error = "no Welcome";
        else if (!window || !canvas)
            error = "no window";
    }
};

// Start to the first frame showing the track, a fresh editor and display
// each time (the Xvfb's own start, about 0.1 s, included; see BM_RealOpenNone).
//   before: 11/1 5,772 ms; 57/0 1,548 ms; 57/1 9,269 ms
//   after:  11/1 516 ms (the track at once, the ground and the first checks on the worker; load about 17)
void BM_RealOpen(benchmark::State &state) {
    if (skipped(state))
        return;
    const fs::path &plan = club_file(state);
    for (auto _ : state) {
        Running r(plan);
        if (!r.ok())
            return state.SkipWithError("the editor did not show the plan");
        state.SetIterationTime(r.open_ms / 1e3);
        state.PauseTiming();
        (void)r.g.terminate();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RealOpen)->Apply(club_plans)->Iterations(cv::bench_once::iterations(3))->UseManualTime();

// The same without a plan (--no-start): the editor's and the display's own start.
void BM_RealOpenNone(benchmark::State &state) {
    for (auto _ : state) {
        bench::RealEditor e("cv-club-run", {"--no-start"});
        if (!gui::test::wait_until(
                [&] { return !e.g.running() || e.g.probed("canvas").has_value(); }) ||
            !e.g.running())
            return state.SkipWithError("the editor did not start");
        state.PauseTiming();
        (void)e.g.terminate();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RealOpenNone)
    ->Iterations(cv::bench_once::iterations(3))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A client's move of `piece` by `dx` mm, the other way each time (`dx`
// flips), answered and drawn; false when no answer or frame came.
bool move_to_and_fro(bench::EditorClient &c, const std::string &piece, double &dx) {
    edit::Move m;
    m.edges = {piece};
    m.dx = dx = -dx;
    m.strand = false;
    return c.answered(R"({"type":"Edit","command":)" + edit::EditCommand(m).to_text()) && c.next_frame();
}

// A client's move of one plain straight of the middle copy by 1 mm, back
// and forth, until answered and drawn (the answer, then a query answered
// by the frame after the one that drew the move).
//   before: 11/1 5,722 ms; 57/0 847 ms; 57/1 8,908 ms
//   the last session's tree: 11/1 188 ms (low load), 527 ms (load 17)
//   after:  11/1 309 ms (load 20)
//   after the checks ran side by side: 11/1 201 ms; 57/0 314 ms; 57/1 472 ms
//   (load 17-19 on 15 cores); the reply still waits for the check worker's
//   run, whose grade check is now its longest part
//   where the real program's time goes beyond the in-process one: a
//   client's message does not wake the window's loop, which waits up to
//   the idle frame's 100 ms before it looks at the server (twice here: the
//   edit and the state query); the answer itself waits for the check worker,
//   whose end does wake the loop.
//   where 57/1 spends what the in-process move does not (a line per frame
//   phase with wall and thread CPU time, and perf on the cv-gui process): the
//   window's thread waits for no lock and no worker; the loop wakes at each
//   message (`wait` 0.0 ms every frame). A steady move at load 10-12 is 80-90
//   ms: the edit comes while a frame is drawn (14-29 ms until the next frame's
//   requests), the edit itself 9-25 ms, the rest of that frame 50-100 ms (ui
//   26-72, render 8-29, swap 2-15; the check run, 28-115 ms, ends before it),
//   the answer at the next frame's start, then the state query again waits for
//   a frame being drawn (14-30 ms). Under load 15-20 the frames' wall time is
//   1.2-1.4x their CPU in ui and 3-5x in render (llvmpipe's threads wait for
//   cores), and steady moves take 137-203 ms.
//   The means fall in two groups (57/1 at load 3-5: 93 ms, or 155-210 ms; the
//   one move up to 975 ms at load 15) by the first move: when the client's
//   Hello reaches the editor before its first frame ends, the Welcome goes out
//   at the start of the second frame, and the first edit waits for that frame,
//   which paints every kept layer again (400-800 ms: the fitted panels'
//   heights are known only after the first frame, so the canvas is 825 points
//   high instead of 830, and the turnouts' blades in the track layers' keys
//   differ between the two frames); the terrain layer's picture
//   (`paint_terrain_layer`, `RetainedLayer::make_picture`) and its upload
//   (`GlTextures::render`) are most of it. Not changed here.
//   The whole process's profile during the run: the ground's build on its job
//   (`propagate_envelope` 8-9 %, `project` 6-8 %, `match_soft_pins` 5-6 %,
//   `hypot` 4 %), the window's thread about half of the samples.
//   after the jobs (the ground's build) at ten nice levels below the window's
//   thread, medians of three starts interleaved with the tree before (before
//   -> after): load 12-17 (a sanitizer build and the test run beside): 11/1
//   174 -> 113, 111 -> 89 ms; 57/0 317 -> 170, 157 -> 145 ms; 57/1 340 -> 234,
//   244 -> 243 ms; load 16-20: 57/1 means 370 -> 293, 331 -> 308 ms; load 3-5:
//   no change (11/1 57 -> 56, 54 -> 65; 57/0 97 -> 93, 114 -> 101; 57/1 161 ->
//   165, 183 -> 156 ms). 57/0 builds no ground, so its rows show the noise. In
//   process (gui_frame_bench's BM_ClubClient*, load 4-5) the same before and
//   after: Move 57/1 67.5, 83.8 -> 65.8, 83.0 ms; DeleteUndo 57/1 79.0, 64.7
//   -> 78.1, 63.8; AddTurnout 57/1 99.6, 110 -> 105, 94.4.
//   The check worker and the simulator worker at ten levels lower too made it
//   worse under load 16 (57/0 183-284 -> 434-601 ms, 57/1 285-361 -> 564-954
//   ms): the answer waits for the check run, whose helpers then lost the CPU
//   to the other programs' threads, so they keep the window's level.
//   after the drawn plan's rebuild follows a move's changed edges and nodes
//   (loose_plan_bench), means of two repetitions, before and after one after
//   the other, load 8-11: 11/1 48.8, 38.7 -> 43.9, 41.3 ms; 57/0 92.1, 90.2
//   -> 82.8, 82.3 ms; 57/1 97.8, 92.2 -> 93.4, 92.7 ms.
//   The counters: the CPU of the window's thread a move (`window_cpu_ms`),
//   of llvmpipe's threads (`llvmpipe_cpu_ms`), of the simulator's build
//   (`sim_build_cpu_ms`), of the checks (`checks_cpu_ms`) and of the
//   editor's other workers (`workers_cpu_ms`: the ground, the queries), and
//   of the threads that ended within the moves (`ended_threads_cpu_ms`: a
//   ground build's job that finished, the checks' helpers), which the
//   counters by thread no longer see.
void BM_RealClientMove(benchmark::State &state) {
    if (skipped(state))
        return;
    Running r(club_file(state));
    if (!r.ok())
        return state.SkipWithError("the editor did not show the plan");
    const auto c = r.client();
    if (!c)
        return state.SkipWithError("no Welcome");
    const std::string piece = middle_straight(state);
    double dx = 1;
    bench::until_editor_rests(r.g.pid());
    const bench::ThreadTimes before = bench::thread_times(r.g.pid());
    const double process_before = bench::process_cpu(r.g.pid());
    for (auto _ : state)
        if (!move_to_and_fro(*c, piece, dx))
            return state.SkipWithError("no answer");
    const bench::ThreadTimes after = bench::thread_times(r.g.pid());
    const double process_after = bench::process_cpu(r.g.pid());
    const double n = static_cast<double>(state.iterations());
    const auto all = [](const bench::ThreadTimes &t) {
        return t.window + t.llvmpipe + t.steps + t.sim_build + t.checks + t.others;
    };
    // The threads that ended within the moves (the ground's jobs, the
    // checks' helpers): counted by the process, no longer listed by thread.
    state.counters["ended_threads_cpu_ms"] =
        ((process_after - process_before) - (all(after) - all(before))) * 1e3 / n;
    state.counters["window_cpu_ms"] = (after.window - before.window) * 1e3 / n;
    state.counters["llvmpipe_cpu_ms"] = (after.llvmpipe - before.llvmpipe) * 1e3 / n;
    state.counters["sim_build_cpu_ms"] = (after.sim_build - before.sim_build) * 1e3 / n;
    state.counters["checks_cpu_ms"] = (after.checks - before.checks) * 1e3 / n;
    state.counters["workers_cpu_ms"] = (after.others - before.others) * 1e3 / n;
    (void)r.g.terminate();
}
BENCHMARK(BM_RealClientMove)->Apply(club_args)->Args({kFlexYard, 1})->Iterations(cv::bench_once::iterations(6));

// On the club-made plan and the flex-rich module plan: a client's delete
// of one plain straight of the middle board (`undo` 0), or
// its undo (1), each answered and drawn (the answer, then a query answered
// by the frame after the one that drew it); the other half of each pair is
// not timed. `p95_ms` and `max_ms` are of the timed halves, `answer_ms`
// the median of their answers alone (without the frame after); the CPU
// counters as in BM_RealClientMove, of both halves.
void BM_RealClientDeleteUndo(benchmark::State &state) {
    if (skipped(state))
        return;
    Running r(club_file(state));
    if (!r.ok())
        return state.SkipWithError("the editor did not show the plan");
    const auto c = r.client();
    if (!c)
        return state.SkipWithError("no Welcome");
    const bool timed_undo = state.range(2) != 0;
    edit::Delete del;
    del.edges = {middle_straight(state)};
    const std::string delete_request = R"({"type":"Edit","command":)" + edit::EditCommand(del).to_text();
    bench::until_editor_rests(r.g.pid());
    const bench::ThreadTimes before = bench::thread_times(r.g.pid());
    std::vector<double> timed, answers;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!c->answered(delete_request))
            return state.SkipWithError("no answer to the delete");
        double answer_ms = ms_since(t0);
        if (!c->next_frame())
            return state.SkipWithError("no frame after the delete");
        double ms = ms_since(t0);
        t0 = Clock::now();
        if (!c->answered(R"({"type":"History","action":"undo")"))
            return state.SkipWithError("no answer to the undo");
        if (timed_undo)
            answer_ms = ms_since(t0);
        if (!c->next_frame())
            return state.SkipWithError("no frame after the undo");
        if (timed_undo)
            ms = ms_since(t0);
        state.SetIterationTime(ms / 1e3);
        timed.push_back(ms);
        answers.push_back(answer_ms);
    }
    std::sort(answers.begin(), answers.end());
    state.counters["answer_ms"] = answers[answers.size() / 2];
    const bench::ThreadTimes after = bench::thread_times(r.g.pid());
    std::sort(timed.begin(), timed.end());
    state.counters["max_ms"] = timed.back();
    state.counters["p95_ms"] =
        timed[std::min(timed.size() - 1, static_cast<std::size_t>(0.95 * static_cast<double>(timed.size())))];
    const double n = static_cast<double>(timed.size());
    state.counters["window_cpu_ms"] = (after.window - before.window) * 1e3 / n;
    state.counters["sim_build_cpu_ms"] = (after.sim_build - before.sim_build) * 1e3 / n;
    state.counters["checks_cpu_ms"] = (after.checks - before.checks) * 1e3 / n;
    (void)r.g.terminate();
}
BENCHMARK(BM_RealClientDeleteUndo)
    ->ArgNames({"copies", "scenery", "undo"})
    ->Args({kClubMade, 1, 0})
    ->Args({kClubMade, 1, 1})
    ->Args({kFlexYard, 1, 0})
    ->Args({kFlexYard, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(cv::bench_once::iterations(20));

// Until the editor's workers (all its threads but the window's and
// llvmpipe's) have used under 5 ms of CPU in half a second, at most
// `bench::rest_deadline_ms`: the ground's build of a move on the 10k plan
// with scenery holds over 100 MB while it runs.
void until_workers_rest(long pid) {
    bench::until_threads_rest(pid, 0.005,
                              [](const bench::ThreadTimes &t) { return t.sim_build + t.checks + t.others; });
}

// The editor's heap in use at its last frame (the probe's "heap" entry:
// in use, free in the arenas, mapped), bytes; none without one.
struct HeapSample {
    double in_use = 0, free = 0;
};
std::optional<HeapSample> probed_heap(const gui::test::GuiProcess &g) {
    const auto entry = g.probed("heap");
    if (!entry)
        return std::nullopt;
    std::istringstream words(entry->value);
    HeapSample h;
    if (!(words >> h.in_use >> h.free))
        return std::nullopt;
    return h;
}

// The editor's resident set and heap once its workers rest
// (`until_workers_rest`) and a frame after that was drawn.
struct MemorySample {
    double resident = 0;
    std::optional<HeapSample> heap;
};
MemorySample memory_at_rest(Running &r, bench::EditorClient &c) {
    until_workers_rest(r.g.pid());
    (void)c.next_frame();
    return {static_cast<double>(bench::resident_bytes(r.g.pid())), probed_heap(r.g)};
}

// The editor's resident set and heap over a series of a client's moves, as
// in BM_RealClientMove (one piece to and fro, each answered and drawn),
// after ten that fill what is made once, measured at rest (`memory_at_rest`)
// before the series and after every 10th move. The growth a move
// (`rss_kB_per_move`, `heap_kB_per_move`: the heap in use) is the median of
// the growths from one sample to the next from move 100 on; `..._whole` is
// the last sample's over the first, as this benchmark measured before.
// `heap_swing_MB`: the highest sample's heap over the lowest's;
// `heap_free_MB`: what the arenas hold free at the end. The time is a move.
//   Why not the last sample over the first: the editor fills a level of
//   60-100 MB over its first 30-60 moves and then holds it (the ground of
//   the plan before the move, kept beside the one shown for an edit taken
//   back, and the terrain layer's spare buffers; 57/1: heap 501
//   MB after the ten moves, 601 MB after 30 more, 597-604 MB from there to
//   move 300), and at rest it stands at one of a few levels 20-80 MB apart
//   for tens or hundreds of moves at a time, with no edit between some of
//   them (0/1: 578 or 604 MB; 57/1 at load 21, four samples 1.5 s apart
//   after the ten moves: 498, 535, 555, 517 MB). The first sample against
//   the last read anything from -310 to +400 kB a move on the same tree.
void BM_RealClientMoveMemory(benchmark::State &state) {
    if (skipped(state))
        return;
    Running r(club_file(state), {"CV_GUI_PROBE_HEAP=1"});
    if (!r.ok())
        return state.SkipWithError("the editor did not show the plan");
    const auto c = r.client();
    if (!c)
        return state.SkipWithError("no Welcome");
    const std::string piece = middle_straight(state);
    double dx = 1;
    const auto move = [&] { return move_to_and_fro(*c, piece, dx); };
    // Run once, one move fills nothing but shows the path.
    for (int i = 0, fill = cv::bench_once::once() ? 1 : 10; i < fill; ++i)
        if (!move())
            return state.SkipWithError("no answer");
    constexpr std::int64_t kEvery = 10;
    std::vector<std::pair<std::int64_t, MemorySample>> samples{{0, memory_at_rest(r, *c)}};
    std::int64_t moves = 0;
    for (auto _ : state) {
        if (!move())
            return state.SkipWithError("no answer");
        if (++moves % kEvery == 0) {
            state.PauseTiming();
            samples.emplace_back(moves, memory_at_rest(r, *c));
            state.ResumeTiming();
        }
    }
    // The growth a move of the samples from move 100 on: the median of the
    // growths from each sample to the next, which the few steps between
    // the levels do not move.
    const auto per_move_B = [&](auto value) {
        std::vector<double> slopes;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            const auto &[at_0, m_0] = samples[i - 1];
            const auto &[at_1, m_1] = samples[i];
            const auto v_0 = value(m_0), v_1 = value(m_1);
            if (at_0 >= 100 && v_0 && v_1)
                slopes.push_back((*v_1 - *v_0) / static_cast<double>(at_1 - at_0));
        }
        if (slopes.empty())
            return std::optional<double>();
        std::nth_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2), slopes.end());
        return std::optional<double>(slopes[slopes.size() / 2]);
    };
    const MemorySample &first = samples.front().second, &last = samples.back().second;
    const double n = static_cast<double>(moves);
    const auto per_move_kB = [](double from, double to, double moves) { return (to - from) / moves / 1e3; };
    state.counters["rss_kB_per_move_whole"] = per_move_kB(first.resident, last.resident, n);
    state.counters["rss_before_MB"] = first.resident / 1e6;
    state.counters["rss_after_MB"] = last.resident / 1e6;
    if (const auto b = per_move_B([](const MemorySample &m) { return std::optional<double>(m.resident); }))
        state.counters["rss_kB_per_move"] = *b / 1e3;
    if (const auto b = per_move_B([](const MemorySample &m) {
            return m.heap ? std::optional<double>(m.heap->in_use) : std::nullopt;
        }))
        state.counters["heap_kB_per_move"] = *b / 1e3;
    // How far the heap at rest swings from sample to sample.
    double heap_low = std::numeric_limits<double>::max(), heap_high = 0;
    for (const auto &[at, m] : samples)
        if (m.heap) {
            heap_low = std::min(heap_low, m.heap->in_use);
            heap_high = std::max(heap_high, m.heap->in_use);
        }
    if (heap_high > 0)
        state.counters["heap_swing_MB"] = (heap_high - heap_low) / 1e6;
    if (first.heap && last.heap) {
        state.counters["heap_kB_per_move_whole"] = per_move_kB(first.heap->in_use, last.heap->in_use, n);
        state.counters["heap_after_MB"] = last.heap->in_use / 1e6;
        state.counters["heap_free_MB"] = last.heap->free / 1e6;
    }
    (void)r.g.terminate();
}
BENCHMARK(BM_RealClientMoveMemory)->Apply(club_args)->Iterations(cv::bench_once::iterations(300));

// An xdotool script run over and over on the editor's display, on a thread
// of its own, until the value goes: a hand on the mouse.
class Hand {
  public:
    Hand(gui::test::GuiProcess &g, std::vector<std::string> argv) {
        thread_ = std::thread([this, display = g.x().display(), argv = std::move(argv)] {
            while (!stop_)
                (void)gui::test::run_program(argv, {"DISPLAY=" + display, "XAUTHORITY="});
        });
    }
    ~Hand() {
        stop_ = true;
        thread_.join();
    }
    Hand(const Hand &) = delete;
    Hand &operator=(const Hand &) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The pointer moved to and fro at (x, y), a point each way every 2 ms: a
// hand's moving mouse, for which the window draws a frame per event it
// wakes to instead of sleeping until its idle repaint.
std::vector<std::string> wiggle(const std::string &window, float x, float y) {
    const std::string a = std::to_string(static_cast<int>(x)),
                      b = std::to_string(static_cast<int>(x) + 1),
                      row = std::to_string(static_cast<int>(y));
    std::vector<std::string> argv{"xdotool"};
    for (int i = 0; i < 200; ++i)
        for (const std::string &word :
             {std::string("mousemove"), std::string("--window"), window, i % 2 ? b : a, row,
              std::string("sleep"), std::string("0.002")})
            argv.push_back(word);
    return argv;
}

// The wheel turned at (x, y), `notches` in, then one fewer out, `pause_ms`
// after each, and still for 0.3 s: a hand zooming in by steps.
std::vector<std::string> wheel_zoom(const std::string &window, float x, float y, int notches,
                                    int pause_ms) {
    const std::string pause = std::to_string(pause_ms / 1000.0);
    std::vector<std::string> argv{"xdotool",
                                  "mousemove",
                                  "--window",
                                  window,
                                  std::to_string(static_cast<int>(x)),
                                  std::to_string(static_cast<int>(y))};
    // Button 4 turns the wheel away from the user: a zoom in.
    for (const auto &[button, n] : {std::pair{"4", notches}, std::pair{"5", notches - 1}})
        for (int i = 0; i < n; ++i)
            for (const std::string &word : {std::string("click"), std::string("--window"), window,
                                            std::string(button), std::string("sleep"), pause})
                argv.push_back(word);
    argv.insert(argv.end(), {"sleep", "0.3"});
    return argv;
}

// What the plan is given while its frames are counted.
enum class Frames {
    at_rest,
    after_select_all, // Ctrl+A typed into the window first
    while_zooming,    // the wheel zooms three notches in and two out, one every 40 ms
};

// Frames a second the window draws. A client's query is answered by the
// next frame, and a window at rest sleeps its idle repaint (100 ms)
// between frames unless an event wakes it; so queries alone measure the
// sleep (the "before" numbers, 113–120 ms). Here the pointer moves over
// the plan as a hand's does (`wiggle`), the window draws a frame for each
// event, and back-to-back queries, one answered per frame, count the frames
// it draws (`frames_per_s`; the time is one frame). The harness's probe is
// written with every frame whose probe changed; no picture is taken, so the
// ground is built off the frame as in a user's window. While zooming, also
// `max_ms`, the longest query answered, `p95_ms`, the time 95 % of them
// were answered within, and `zoom_paints`, the kept layers' paints during
// the run.
void real_frames(benchmark::State &state, Frames what) {
    if (skipped(state))
        return;
    Running r(club_file(state));
    const Driven d(r);
    if (d.error)
        return state.SkipWithError(d.error);
    const float x = d.canvas->x + d.canvas->w / 2, y = d.canvas->y + d.canvas->h / 2;
    if (what == Frames::after_select_all && without_xtest(state, r.g))
        return;
    if (what == Frames::after_select_all && !r.g.keys("ctrl+a").ok())
        return state.SkipWithError("Ctrl+A not typed");
    const auto paints = [&] {
        int n = 0;
        for (const auto &[layer, p] : kept_paints(r.g))
            n += p;
        return n;
    };
    std::vector<double> frame_ms;
    int before = 0;
    {
        Hand pointer(r.g, wiggle(*d.window, x, y));
        for (int i = 0; i < 10; ++i)
            (void)d.c->next_frame();
        before = paints();
        std::optional<Hand> wheel;
        if (what == Frames::while_zooming)
            wheel.emplace(r.g, wheel_zoom(*d.window, x, y, 3, 40));
        for (auto _ : state) {
            const auto t0 = Clock::now();
            if (!d.c->next_frame())
                return state.SkipWithError("no answer");
            frame_ms.push_back(ms_since(t0));
        }
    }
    if (what == Frames::while_zooming) {
        (void)d.c->next_frame();
        // The longest beside the 95th percentile: one stray frame apart
        // from a tail of long ones.
        std::sort(frame_ms.begin(), frame_ms.end());
        const auto at = [&](double share) {
            if (frame_ms.empty())
                return 0.0;
            return frame_ms[std::min(frame_ms.size() - 1, static_cast<std::size_t>(share * frame_ms.size()))];
        };
        state.counters["max_ms"] = at(1.0);
        state.counters["p95_ms"] = at(0.95);
        state.counters["zoom_paints"] = paints() - before;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    (void)r.g.terminate();
}

//   before: 11/1 191 ms a frame, 5.2 frames/s; 57/0 152 ms, 6.6 frames/s; 57/1 360 ms, 2.8 frames/s
//   (counted by queries alone: the idle repaint's 100 ms and a frame; last
//   session's 113 ms on 11/1 the same)
//   after, frames drawn while the pointer moves: 11/1 19.9 ms, 50 frames/s;
//   57/0 19.7 ms, 51 frames/s; 57/1 21.3 ms, 47 frames/s (load 12–13); 11/1
//   at load 18: 37.7 ms, 27 frames/s, the editor before this change 51 ms, 19 frames/s
//   after the kept pictures shown only over their painted squares: 11/1 38.7 ms,
//   26 frames/s at load 31 (six other builds; the frame's own CPU is a few ms,
//   the rest llvmpipe's rasterising on a machine with no core to spare); at
//   load 10–13: 17.6 ms, 57 frames/s
//   after an unchanged frame is neither drawn nor swapped and the kept
//   pictures are sampled texel for pixel (load 41-46, before -> after):
//   11/1 47.8 -> 4.7 ms; 57/1 41.0 -> 15.9 ms, 24 -> 63 frames/s
void BM_RealFramesAtRest(benchmark::State &state) {
    real_frames(state, Frames::at_rest);
}
BENCHMARK(BM_RealFramesAtRest)->Apply(club_args)->MinTime(cv::bench_once::min_time(3.0));

//   before: 11/1 283 ms, 3.5 frames/s; 57/0 1,642 ms, 0.6 frames/s; 57/1 1,783 ms, 0.56 frames/s
//   (counted by queries alone; last session's 120 ms on 11/1 the same)
//   after, frames drawn while the pointer moves: 11/1 21.5 ms, 47 frames/s;
//   57/0 26.1 ms, 38 frames/s; 57/1 32.7 ms, 31 frames/s (load 12–13); 11/1
//   at load 18: 37.4 ms, 27 frames/s, the editor before this change 42 ms, 24 frames/s
//   after the selection's serial and the pictures' squares: 11/1 37.2 ms,
//   27 frames/s at load 31 (the same run as above); at load 10–13: 18.9 ms,
//   53 frames/s
//   after the unchanged frames skipped (the same runs as above): 11/1 39.6 ->
//   5.1 ms; 57/1 49.6 -> 14.2 ms, 20 -> 70 frames/s
void BM_RealFramesAfterSelectAll(benchmark::State &state) {
    real_frames(state, Frames::after_select_all);
}
BENCHMARK(BM_RealFramesAfterSelectAll)->Apply(club_args)->MinTime(cv::bench_once::min_time(3.0));

// The frames after an open: started with --layout until a frame shows the
// track, a client's first query answered (the time: its Welcome to the
// answer, what a client's first edit waits for), then five frames more. The
// kept layers that were painted more than once by then are `repainted`.
//   before (load 46-49): 11/1 450 ms, 57/1 1,367 ms, each of the 8 layers
//   painted twice (the editor's first frame gave the toolbar a guessed
//   height, the second moved the canvas 5 points and painted every layer
//   again); after the layers wait for the panels' sizes and survive a move
//   of the canvas (load 41-45): 11/1 84 ms, 57/1 17 ms, none painted twice
//   57/1 then counted 7 layers painted twice again: the plan is read off the
//   frame, and the frames meanwhile painted every layer for the empty plan
//   (traced: painted at the empty plan's zoom, again at the plan's
//   revision; the terrain, not drawn for an empty plan, once). After the
//   layers never painted wait while a plan is read (load 30-44): 57/1 20.8
//   -> 26.5 ms (noise at this load), 7 -> 0 repainted
//   after the texture a layer's next painting draws into is made ahead on a
//   thread of its own (a hidden window's context sharing the window's), or,
//   where it cannot be, only once the picture has stood a second with no
//   client's message or input waiting; in pairs, main then this: the rule
//   alone, load 3-4: 11/1 19.6 -> 2.76, 21.7 -> 3.82 ms; 57/0 6.37 -> 7.50,
//   7.78 -> 6.74 ms; 57/1 6.42 -> 6.19, 6.21 -> 6.61 ms; with the thread,
//   load 6-11: 11/1 28.9 -> 4.74, 28.6 -> 4.55 ms; 57/0 9.53 -> 10.1, 9.26 ->
//   10.9 ms; 57/1 12.1 -> 9.10, 10.5 -> 9.94 ms; none repainted
void BM_RealFramesAfterOpen(benchmark::State &state) {
    if (skipped(state))
        return;
    const fs::path &plan = club_file(state);
    int repainted = 0, painted = 0;
    for (auto _ : state) {
        Running r(plan);
        if (!r.ok())
            return state.SkipWithError("the editor did not show the plan");
        const auto c = r.client();
        if (!c)
            return state.SkipWithError("no Welcome");
        const auto t0 = Clock::now();
        if (!c->next_frame())
            return state.SkipWithError("no answer");
        state.SetIterationTime(ms_since(t0) / 1e3);
        state.PauseTiming();
        for (int i = 0; i < 5; ++i)
            (void)c->next_frame();
        repainted = painted = 0;
        for (const auto &[layer, n] : kept_paints(r.g)) {
            painted += n > 0;
            repainted += n > 1;
        }
        (void)r.g.terminate();
        state.ResumeTiming();
    }
    state.counters["painted_layers"] = painted;
    state.counters["repainted_layers"] = repainted;
}
BENCHMARK(BM_RealFramesAfterOpen)
    ->Apply(club_plans)
    ->Iterations(cv::bench_once::iterations(3))
    ->UseManualTime();

// Frames while the wheel zooms the plan three notches in and two out, one
// every 40 ms, then rests 0.3 s, and the pointer moves a point to and fro
// (so the window draws a frame per event, as in real_frames): the time is
// one frame, `max_ms` the longest query answered, `zoom_paints` the kept
// layers' paints during the run.
//   before (load 46-49: every frame after a step painted the layers again):
//   11/1 84.3 ms, 12 frames/s, longest 368 ms, 120 paints; 57/1 158 ms,
//   6.3 frames/s, longest 967 ms, 48 paints
//   after the layers stay scaled until the zoom has rested 0.2 s and then are
//   painted one a frame (load 41-45): 11/1 6.6 ms, 153 frames/s, longest 362
//   ms, 30 paints; 57/1 34.8 ms, 29 frames/s, longest 612 ms, 8 paints. The
//   longest frames are those that paint one layer anew after a rest (57/1's
//   terrain or track with its picture); the frames of the steps themselves
//   draw the kept pictures scaled. Run in pairs at load 33-47 (after, then
//   the tree before): 57/1 83.2 -> 53.0 ms, longest 712 -> 880 ms, 32 -> 20
//   paints; at rest 57/1 34.9 -> 15.0 ms. 57/1's mean stays above 16 ms:
//   the frames that paint one of the 10k plan's layers anew once the zoom
//   has rested take up to 0.9 s at this load (not profiled further).
//   Where those frames went (perf on the cv-gui process, 57/1, the window's
//   thread): the new picture's square signatures (`sign_squares`, a third of
//   the thread), its tiles, copying the vertices, `GlTextures::render`, and
//   llvmpipe drawing the whole picture (three canvases by three) and the new
//   vertices onto the frame itself; the painters little.
//   after a layer painted anew for the rested zoom is painted off the
//   frame's list and its picture drawn 240 squares a frame (its tiles and
//   signatures row by row), the scaled picture shown until it is whole; in
//   pairs, the tree before then after: load 25-28: 11/1 17.3 -> 13.9 ms; 57/1
//   35.4 -> 25.3 ms, 28 -> 40 frames/s, longest 618 -> 199 ms, 8 -> 21 paints;
//   load 21-27: 11/1 7.4 -> 6.1 ms; 57/1 18.7 -> 14.6 ms, 53 -> 68 frames/s,
//   longest 565 -> 162 ms. The longest frames left are those that paint a
//   layer anew (its painters, the vertices kept and sorted into rows). The
//   paints grow as more of the run's rests get to paint the layers anew
//   before the next zoom step.
//   Traced on 57/1 (load 33): the rested repaint's frame was the terrain's
//   painters (15-20 ms, 590k vertices), their vertices kept (3-23 ms) and
//   the triangles sorted into rows (25-37 ms, a vector per row). After the
//   painting, the keeping and the sorting are a step a frame, one step a
//   frame over all layers, and the sort fills one array 65,536 triangles a
//   frame; the tree before then after, load 35-44: 57/1 27.3 -> 25.4 ms,
//   longest 158 -> 53 ms, 18 -> 12 paints; 11/1 8.5 -> 16.2 ms, longest
//   291 -> 76 ms. Left: a zoom out past the region of three canvases paints
//   the layer at once on the frame (the terrain's painters took 60-145 ms
//   at load 33-66), and drawing 240 squares of a picture costs llvmpipe
//   15-160 ms a frame at load 66.
//   Traced (load 4-7): 11/1's longest frames were the terrain painted at once
//   when its ground arrived from the worker (130 ms) and a zoom out past the
//   region (70 ms); 57/1's a zoom out past the region (263 ms) and the
//   terrain's rows, 25-120 ms each, as zoomed out its scenery lies in a few
//   squares. After the zoom out stays scaled until it rests, the rested
//   repaint's steps run within 4 ms of a frame (each expected to take what
//   the last of its kind took), a row's squares are drawn eight at a time
//   and their triangles 8,192 at a time, and the terrain's new ground is
//   painted off the frame like a rested zoom; in pairs, the tree before (the
//   main build) then after, load 13: 11/1 12.7 -> 5.4 ms, longest 220 -> 42
//   ms; 57/0 15.7 -> 12.8 ms, longest 67 -> 64 ms; 57/1 15.1 -> 11.2 ms,
//   longest 119 -> 46 ms; load 10-12: 11/1 6.0 -> 4.4 ms, longest 124 -> 30
//   ms (57's before failed to start that run). Left: the longest frames now
//   are the frame's own drawing under load (llvmpipe drawing the scaled
//   pictures and panels, 30-60 ms at load 25) and a layer's painters on the
//   window's thread (the terrain's 15-25 ms).
//   Traced frame by frame (load 5-10): the longest frames of a rest were the
//   new picture's texture made (llvmpipe allocating and clearing three
//   canvases by three, 9-13 ms), the terrain's painters (its 57 roads of
//   73,000 points: 7-33 ms), the keeping of its 590,000 vertices (6 ms), a
//   sorting step of 65,536 triangles (up to 6 ms) and the rows' array grown
//   and zeroed in one step (5-16 ms). After the picture's other texture is
//   kept and made ahead at rest, each row is cleared as it is drawn, the
//   terrain is painted in steps (the ground, the waters to the squares, the
//   roads eight a step, the rest), the vertices are kept 131,072 a step and
//   the triangles sorted 16,384 a step, in pairs, the tree before then after,
//   load 3-5: 11/1 3.17 -> 3.46, 3.14 -> 3.78, 3.65 -> 3.16 ms, longest 22.3
//   -> 17.3, 26.6 -> 16.6, 26.0 -> 15.0 ms; 57/0 (seven pairs) 6.3-8.7 ->
//   6.2-8.8 ms, longest 20.8-26.1 -> 17.6-20.4 ms; 57/1 10.5 -> 7.44, 7.14 ->
//   8.69, 10.7 -> 6.60 ms, longest 49.4 -> 21.5, 24.9 -> 20.4, 34.0 -> 19.9
//   ms. Each pictured layer now keeps a second texture of its picture's size.
//   With each road's centre line and edges kept too, in pairs, the tree
//   before then after, load 9-19: 11/1 12.0 -> 13.7, 3.03 -> 3.22 ms,
//   longest 52.1 -> 39.9, 23.9 -> 20.7 ms; 57/0 17.6 -> 8.13, 6.52 -> 6.95
//   ms, longest 41.4 -> 32.4, 23.5 -> 16.1 ms; 57/1 19.6 -> 7.99, 7.65 ->
//   9.18 ms, longest 84.4 -> 22.7, 47.0 -> 22.6 ms (after alone at load 5-6:
//   3.36, 5.64, 6.79 ms, longest 16.1, 17.7, 21.4 ms). At load 2, the
//   same: 11/1 3.44 -> 3.24 ms, longest 31.5 -> 17.8 ms; 57/0 8.66 -> 8.67
//   ms, longest 29.5 -> 20.6 ms; 57/1 9.55 -> 9.60 ms, longest 35.5 -> 22.9
//   ms. The means follow `zoom_paints`: a run whose rests come to paint the
//   layers more often (48 paints against 33) averages higher, either tree.
//   Left: frames of 14-20 ms that paint nothing anew (on the 57-copy plans
//   the client's query answered in the frame's logic, 4-6 ms; the panels
//   and the kept pictures, 4-5 ms; llvmpipe's drawing and the swap, 4-12
//   ms; the probe written with an fsync), the texture made ahead once after
//   an open (10-14 ms in a frame at rest), and now and then a step of the
//   terrain's painters of 10-16 ms under load.
//   After the state answer's line is sent again while its report reads the
//   same (it was 33 % of the editor's samples on 57/0, a third of it copying
//   the report to add the server's members) and the probe is replaced
//   without fsyncs, in pairs, the tree before then after, load 7-11: 11/1
//   6.61 -> 3.98, 7.61 -> 4.14 ms, longest 22.0 -> 22.8, 24.2 -> 22.2 ms;
//   57/0 14.0 -> 7.62, 12.7 -> 7.49 ms, longest 32.3 -> 20.1, 28.2 -> 23.2
//   ms; 57/1 13.4 -> 8.17, 14.4 -> 8.42 ms, longest 29.6 -> 31.1, 29.4 ->
//   29.6 ms; p95 12.9-16.6 ms. On 57/1 (perf, load 8) the state answer is
//   15 % of the samples (its report made again, 12 %, and compared, 3 %);
//   the hover label, searched anew for each move of the pointer, 10 % (the
//   plan's systems found over every edge, 6 %, the nearest piece 4 %); the
//   probe's replacement 6 %. A run of 3,000 frames on 57/1 ends the editor
//   after 800-1,600 frames (a divide error, in ImGui's arc drawing by the
//   address), the tree before as well.
//   With the hover label's systems kept by the plan's revision too, in
//   pairs, the tree before then after, load 10-14: 11/1 5.23 -> 3.94, 5.12
//   -> 4.23 ms, longest 25.3 -> 27.9, 21.1 -> 36.9 ms (p95 14.7, 15.0: one
//   stray frame each); 57/0 10.2 -> 6.26, 12.2 -> 6.57 ms, longest 23.8 ->
//   20.7, 23.4 -> 17.4 ms (p95 12.5, 12.0); 57/1 12.7 -> 6.35, 14.9 -> 5.08
//   ms, longest 37.2 -> 22.2, 36.4 -> 18.3 ms (p95 12.9, 12.7). Timed step
//   by step (load 10, 59 frames of 16-35 ms on the 57-copy plans): the logic
//   1.4 ms on average (at most 3.4), the panels and canvas 8.7 (up to 25),
//   llvmpipe's drawing 3.2 and the swap 4.5, the probe 0.9 ms.
//   After the texture made ahead waited for the picture to stand a second,
//   the first rest after the open made it on the frame (llvmpipe: 20-25 ms
//   for three canvases by three at load 8): longest 57/0 20.6 -> 25.8 ms, the
//   mean of four pairs at load 5-11. Made on a thread of its own, five
//   pairs at load 6-11, main then this, medians: 11/1 6.35 -> 6.21 ms,
//   longest 26.2 -> 29.5 ms; 57/0 11.8 -> 12.1 ms, longest 26.2 -> 23.9 ms;
//   57/1 13.9 -> 14.5 ms, longest 35.3 -> 31.3 ms (the spread at this load:
//   11/1's longest 19-72 ms in either build).
//   Run for 4,000 frames, the editor died after 800-1,600 of them (ImGui
//   divided by its segment table's zero for a tree's crown ring of 0.5000008
//   points). After the painter gives such radii their segments, 4,000 frames
//   each, load 4-7: 11/1 4.89 ms, longest 657 ms; 57/0 9.96 ms, longest 28.7
//   ms; 57/1 10.0 ms, longest 30.2 ms (at load 14: 13.7 ms, longest 562 ms).
void BM_RealZoomFrames(benchmark::State &state) {
    real_frames(state, Frames::while_zooming);
}
BENCHMARK(BM_RealZoomFrames)->Apply(club_args)->MinTime(cv::bench_once::min_time(3.0));

// The frames over a span that holds an autosave: a client's move gives
// the plan unsaved changes, then frames as real_frames counts them (the
// pointer moving over the canvas, back-to-back queries, one answered per
// frame) until the plan's autosave copy is there, which the editor writes
// 30 s after its start, and 1 s more. The time is the longest frame;
// `autosave_ms` the longest of those that ended within 1 s before the
// copy was seen, `others_max_ms` the longest of the rest, `median_ms` the
// median, `frames` their count, `window_cpu_ms` the window thread's CPU
// over the span. The row waits the editor's 30 s even run once: the
// interval is the editor's own, fixed, with no setting a user could
// change, and its only other autosave comes as it closes, after its last
// frame.
//   before (the window's thread wrote the copy): autosave 57/1 80-95 ms,
//   0/1 123-278 ms, each the span's longest frame; after (a job writes it
//   from the plan's shared chunks): 57/1 44-45 ms, 0/1 40-57 ms, as long as
//   the span's other frames (load 11-27, one run each; bench/NOTES.md)
void BM_RealAutosaveFrames(benchmark::State &state) {
    if (skipped(state))
        return;
    const fs::path &plan = club_file(state);
    const fs::path copy = plan.string() + ".autosave";
    for (auto _ : state) {
        // One left by an earlier run would be offered as kept changes, and
        // the editor would autosave beside it under another name.
        fs::remove(copy);
        Running r(plan);
        const Driven d(r);
        if (d.error)
            return state.SkipWithError(d.error);
        double dx = 1;
        if (!move_to_and_fro(*d.c, middle_straight(state), dx))
            return state.SkipWithError("no answer");
        struct Frame {
            double ms;
            Clock::time_point end;
        };
        std::vector<Frame> frames;
        std::optional<Clock::time_point> seen;
        const bench::ThreadTimes before = bench::thread_times(r.g.pid());
        {
            Hand pointer(r.g, wiggle(*d.window, d.canvas->x + d.canvas->w / 2,
                                     d.canvas->y + d.canvas->h / 2));
            while (ms_since(r.started) < 60000 && (!seen || ms_since(*seen) < 1000)) {
                const auto t0 = Clock::now();
                if (!d.c->next_frame())
                    return state.SkipWithError("no answer");
                frames.push_back({ms_since(t0), Clock::now()});
                if (!seen && fs::exists(copy))
                    seen = Clock::now();
            }
        }
        const bench::ThreadTimes after = bench::thread_times(r.g.pid());
        if (!seen)
            return state.SkipWithError("no autosave within a minute of the start");
        double longest = 0, around = 0, others = 0;
        std::vector<double> all;
        for (const Frame &f : frames) {
            longest = std::max(longest, f.ms);
            const double to_seen = std::chrono::duration<double, std::milli>(*seen - f.end).count();
            double &into = to_seen >= 0 && to_seen <= 1000 ? around : others;
            into = std::max(into, f.ms);
            all.push_back(f.ms);
        }
        std::sort(all.begin(), all.end());
        state.SetIterationTime(longest / 1e3);
        state.counters["autosave_ms"] = around;
        state.counters["others_max_ms"] = others;
        state.counters["median_ms"] = all.empty() ? 0.0 : all[all.size() / 2];
        state.counters["frames"] = static_cast<double>(frames.size());
        state.counters["window_cpu_ms"] = (after.window - before.window) * 1e3;
        state.PauseTiming();
        (void)r.g.terminate();
        fs::remove(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RealAutosaveFrames)->Apply(club_plans)->Iterations(1)->UseManualTime();


// ---- a hand's drag of one piece ----------------------------------------------------------

// Arguments (copies, scenery) as above; copies 0 is the club-made plan.
const fs::path &drag_plan(const benchmark::State &state) { return club_file(state); }

// The middle of the piece the hand takes: on the generated plans a plain
// straight of the middle copy (BM_RealClientMove's), on the club-made plan
// the first plain straight from the middle of its edges.
std::optional<Vec2> drag_point(const fs::path &plan, int copies) {
    auto l = load_layout_file(plan);
    if (!l.ok())
        return std::nullopt;
    const std::string id = copies > 0 ? "p" + std::to_string(copies / 2 * test::kClubPiecesPerCopy + 116) : "";
    std::vector<bool> legs(l->edges.size(), false);
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < l->edges.size(); ++i)
        index.emplace(l->edges[i].id, i);
    for (const Turnout &t : l->turnouts)
        for (const Leg &leg : t.legs)
            if (auto it = index.find(leg.end.edge); it != index.end())
                legs[it->second] = true;
    for (std::size_t k = l->edges.size() / 2; k < l->edges.size(); ++k) {
        const Edge &e = l->edges[k];
        const bool plain = std::holds_alternative<Straight>(e.geometry) && !legs[k];
        if (id.empty() ? plain : e.id == id) {
            const std::vector<Vec2> pts = sample_points(e.geometry, 5);
            return pts[pts.size() / 2];
        }
    }
    return std::nullopt;
}

// Where the last frame showed plan point `p`, in window points.
std::optional<std::pair<float, float>> on_screen(const gui::test::GuiProcess &g, Vec2 p) {
    const auto canvas = g.probed("canvas");
    if (!canvas)
        return std::nullopt;
    std::istringstream view(canvas->value);
    double zoom = 0, x = 0, y = 0;
    if (!(view >> zoom >> x >> y) || !(zoom > 0))
        return std::nullopt;
    return std::pair{canvas->x + static_cast<float>((p.x - x) * zoom),
                     canvas->y + static_cast<float>((p.y - y) * zoom)};
}

// CPU seconds of the editor's threads other than the window's and
// llvmpipe's, those that ended included: its workers.
double workers_cpu(long pid) {
    const bench::ThreadTimes t = bench::thread_times(pid);
    return bench::process_cpu(pid) - t.window - t.llvmpipe;
}

// What the hand does while the frames are counted.
enum class Gesture {
    rest,       // the pointer moves over the piece as in `wiggle`, no button: the same view at rest
    hold,       // the button held down on the piece, the pointer to and fro as in `wiggle`
    release,    // the piece dragged 40 points and let go, again and again, back and forth
    hold_xtest, // as `hold`, the button let go through XTest from this process
};

// The primary button let go on a display through its XTest extension, from
// this process: the release as the X server has it, with no program started
// for it (xdotool's start is milliseconds of the measured wait). The X
// libraries are looked up when it is made: the tree builds without their
// development files.
class XButton {
  public:
    explicit XButton(const std::string &display) {
        x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11_ || !xtst_) {
            missing_ = std::string("no ") + (x11_ ? "libXtst.so.6" : "libX11.so.6") + " to load";
            return;
        }
        const auto open = reinterpret_cast<void *(*)(const char *)>(dlsym(x11_, "XOpenDisplay"));
        sync_ = reinterpret_cast<int (*)(void *, int)>(dlsym(x11_, "XSync"));
        close_ = reinterpret_cast<int (*)(void *)>(dlsym(x11_, "XCloseDisplay"));
        fake_ = reinterpret_cast<int (*)(void *, unsigned, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeButtonEvent"));
        const auto query = reinterpret_cast<int (*)(void *, int *, int *, int *, int *)>(
            dlsym(xtst_, "XTestQueryExtension"));
        if (!open || !sync_ || !close_ || !fake_ || !query) {
            missing_ = "the X libraries lack XTest's calls";
            return;
        }
        display_ = open(display.c_str());
        int event = 0, error = 0, major = 0, minor = 0;
        if (display_ && !query(display_, &event, &error, &major, &minor))
            missing_ = "the display " + display + " has no XTest extension";
    }
    ~XButton() {
        if (display_)
            close_(display_);
        if (xtst_)
            dlclose(xtst_);
        if (x11_)
            dlclose(x11_);
    }
    XButton(const XButton &) = delete;
    XButton &operator=(const XButton &) = delete;
    // What this machine lacks for it (the libraries, the server's
    // extension), empty when it has them; a display that does not open is
    // not among them: the editor under test runs on it.
    const std::string &missing() const { return missing_; }
    bool ok() const { return display_ != nullptr && missing_.empty(); }
    // Lets the primary button go; back once the server has taken it in.
    bool release() {
        if (!display_ || fake_(display_, 1, 0, 0) == 0)
            return false;
        sync_(display_, 0);
        return true;
    }

  private:
    void *x11_ = nullptr, *xtst_ = nullptr, *display_ = nullptr;
    std::string missing_;
    int (*sync_)(void *, int) = nullptr;
    int (*close_)(void *) = nullptr;
    int (*fake_)(void *, unsigned, int, unsigned long) = nullptr;
};

bool without_xtest(benchmark::State &state, const gui::test::GuiProcess &g) {
    const std::string missing = XButton(g.x().display()).missing();
    if (!missing.empty())
        cv::bench_once::skip_unavailable(state, missing);
    return !missing.empty();
}

// The editor's last frame that changed the plan, from its probe: the
// revision, the last mouse button event it took before it, the frame's
// start and end, the end of the frame after it, and the end of the first
// frame drawn from it on (steady clock µs; 0 before it).
struct EditFrame {
    std::uint64_t revision = 0;
    std::int64_t button_us = 0, began_us = 0, ended_us = 0, next_us = 0, shown_us = 0;
};
std::optional<EditFrame> edit_frame(const gui::test::GuiProcess &g) {
    const auto e = g.probed("edit-frame");
    if (!e)
        return std::nullopt;
    std::istringstream in(e->value);
    EditFrame f;
    if (!(in >> f.revision >> f.button_us >> f.began_us >> f.ended_us >> f.next_us >> f.shown_us))
        return std::nullopt;
    return f;
}
double ms_after(Clock::time_point t0, std::int64_t us) {
    return (static_cast<double>(us) -
            static_cast<double>(
                std::chrono::duration_cast<std::chrono::microseconds>(t0.time_since_epoch())
                    .count())) /
           1e3;
}

// xdotool's words for the pointer going to (x, y) in the window, a pause after.
void move_words(std::vector<std::string> &argv, const std::string &window, float x, float y,
                double pause_s) {
    argv.insert(argv.end(), {"mousemove", "--window", window, std::to_string(std::lround(x)),
                             std::to_string(std::lround(y)), "sleep", std::to_string(pause_s)});
}

// A hand's drag of one piece. The wheel zooms `notches` in over it (none:
// the whole plan as opened), then the hand does `gesture` and the frames
// are counted as `real_frames` counts them: the time is one frame, `max_ms`
// and `p95_ms` the longest and the 95th percentile, `*_cpu_ms` the CPU a
// frame of the window's thread, of llvmpipe's threads and of all the other
// threads (the workers: the ground, the checks, the simulator's build).
// After a held drag, `release_ms` is from the button let go until the
// editor drew the frame after the one that applied the move (the undo
// button enabled), `clients_ms` until it told its client of the moved plan
// (LayoutChanged); gesture 1 lets go with xdotool (its start included),
// gesture 3 through XTest from here. Of the release, from the button let
// go (the editor's own times, from its probe): `taken_ms` until the editor
// took the button's event, `apply_start_ms` until the frame that applied the
// move began, `apply_frame_ms` that frame alone (the edit), `next_frame_ms`
// the frame after it (the panels' and layers' follow-up), `shown_ms` until
// the first frame drawn from it on was swapped (the apply frame itself
// draws nothing when the piece's ghost showed it already), and
// `answer_ms` from there until the state query asked once the undo button
// was enabled was answered (the rest of `release_ms`).
void BM_RealDragFrames(benchmark::State &state) {
    if (skipped(state))
        return;
    const fs::path &plan = drag_plan(state);
    const auto gesture = static_cast<Gesture>(state.range(3));
    const std::optional<Vec2> piece = drag_point(plan, copies_of(state));
    if (!piece)
        return state.SkipWithError("no piece to drag");
    Running r(plan);
    if (!r.ok())
        return state.SkipWithError("the editor did not show the plan");
    const auto c = r.client();
    if (!c)
        return state.SkipWithError("no Welcome");
    const std::optional<std::string> window = r.g.window();
    auto at = on_screen(r.g, *piece);
    if (!window || !at)
        return state.SkipWithError("no window");
    // The pointer alone moves without XTest; the wheel and the button do not.
    if ((gesture != Gesture::rest || state.range(2) > 0) && without_xtest(state, r.g))
        return;
    const std::vector<std::string> display{"DISPLAY=" + r.g.x().display(), "XAUTHORITY="};
    // The ground of the opened plan built on its worker (seconds on the
    // 10k plans): its threads at rest for half a second, at most two
    // minutes (run once, a second as in `bench::rest_deadline_ms`).
    const int looks = cv::bench_once::once() ? 2 : 240;
    for (int i = 0; i < looks; ++i) {
        const double busy = workers_cpu(r.g.pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (workers_cpu(r.g.pid()) - busy < 0.05)
            break;
    }
    if (const auto notches = state.range(2); notches > 0) {
        std::vector<std::string> wheel{"xdotool"};
        move_words(wheel, *window, at->first, at->second, 0.05);
        for (int i = 0; i < notches; ++i)
            wheel.insert(wheel.end(), {"click", "--window", *window, "4", "sleep", "0.03"});
        (void)gui::test::run_program(wheel, display);
        // The zoom rested and its layers painted anew.
        for (int i = 0; i < 40; ++i)
            (void)c->next_frame();
        at = on_screen(r.g, *piece);
        if (!at)
            return state.SkipWithError("no canvas after the zoom");
    }
    const auto [x, y] = *at;
    if (const auto canvas = r.g.probed("canvas"))
        state.counters["zoom"] = std::atof(canvas->value.c_str());
    std::vector<std::string> hand_words;
    if (gesture == Gesture::release) {
        // There and back: each way pressed where the piece now lies.
        hand_words = {"xdotool"};
        for (const float from : {x, x + 40}) {
            move_words(hand_words, *window, from, y, 0.05);
            hand_words.insert(hand_words.end(), {"mousedown", "1", "sleep", "0.05"});
            for (int step = 1; step <= 8; ++step)
                move_words(hand_words, *window, from + (from == x ? 5.0f : -5.0f) * static_cast<float>(step), y,
                           0.02);
            hand_words.insert(hand_words.end(), {"sleep", "0.05", "mouseup", "1", "sleep", "0.2"});
        }
    } else {
        std::vector<std::string> press{"xdotool"};
        move_words(press, *window, x, y, 0.2);
        if (gesture == Gesture::hold || gesture == Gesture::hold_xtest) {
            press.insert(press.end(), {"mousedown", "1", "sleep", "0.2"});
            for (int step = 1; step <= 4; ++step)
                move_words(press, *window, x + 10.0f * static_cast<float>(step), y, 0.1);
        }
        if (gui::test::run_program(press, display).status != 0)
            return state.SkipWithError("xdotool failed");
        hand_words = wiggle(*window, x + 40, y);
    }
    std::vector<double> frame_ms;
    bench::ThreadTimes before, after;
    double workers_before = 0, workers_after = 0;
    {
        Hand hand(r.g, hand_words);
        for (int i = 0; i < 10; ++i)
            (void)c->next_frame();
        before = bench::thread_times(r.g.pid());
        workers_before = workers_cpu(r.g.pid());
        for (auto _ : state) {
            const auto t0 = Clock::now();
            if (!c->next_frame())
                return state.SkipWithError("no answer");
            frame_ms.push_back(ms_since(t0));
        }
        after = bench::thread_times(r.g.pid());
        workers_after = workers_cpu(r.g.pid());
    }
    if (gesture == Gesture::hold || gesture == Gesture::hold_xtest) {
        std::optional<XButton> button;
        if (gesture == Gesture::hold_xtest) {
            button.emplace(r.g.x().display());
            if (!button->missing().empty())
                return cv::bench_once::skip_unavailable(state, button->missing());
            if (!button->ok())
                return state.SkipWithError("the display did not open for XTest");
        }
        c->drain();
        const std::optional<EditFrame> edited_before = edit_frame(r.g);
        const auto t0 = Clock::now();
        if (button ? !button->release()
                   : gui::test::run_program({"xdotool", "mouseup", "1"}, display).status != 0)
            return state.SkipWithError("the button was not let go");
        // The probe is written at the end of each frame; the query asked
        // once it shows the move is answered at the start of a later one.
        std::optional<double> applied, drawn, told;
        while ((!drawn || !told) && ms_since(t0) < 30000) {
            if (!applied) {
                const auto undo = r.g.probed("hist-undo");
                if (undo && undo->state.find("disabled") == std::string::npos) {
                    applied = ms_since(t0);
                    c->line.send(R"({"type":"Query","what":"state"})");
                }
            }
            if (auto l = c->line.line(2); l) {
                if (l->find(R"("type":"LayoutChanged")") != std::string::npos && !told)
                    told = ms_since(t0);
                if (applied && l->find(R"("QueryResult")") != std::string::npos && !drawn)
                    drawn = ms_since(t0);
            }
        }
        if (!drawn || !told)
            return state.SkipWithError("the drag moved nothing");
        state.counters["release_ms"] = *drawn;
        state.counters["clients_ms"] = *told;
        // The frame drawn from the move on is in the probe of the one after it.
        std::optional<EditFrame> f;
        for (const auto waited = Clock::now(); ms_since(waited) < 5000;) {
            f = edit_frame(r.g);
            if (f && (!edited_before || f->revision != edited_before->revision) && f->next_us > 0 &&
                f->shown_us > 0)
                break;
            f.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!f)
            return state.SkipWithError("no frame drawn after the move in the probe");
        state.counters["taken_ms"] = ms_after(t0, f->button_us);
        state.counters["apply_start_ms"] = ms_after(t0, f->began_us);
        state.counters["apply_frame_ms"] = (f->ended_us - f->began_us) / 1e3;
        state.counters["next_frame_ms"] = (f->next_us - f->ended_us) / 1e3;
        state.counters["shown_ms"] = ms_after(t0, f->shown_us);
        state.counters["answer_ms"] = *drawn - ms_after(t0, f->shown_us);
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    const auto share = [&](double s) {
        return frame_ms[std::min(frame_ms.size() - 1, static_cast<std::size_t>(s * static_cast<double>(frame_ms.size())))];
    };
    state.counters["max_ms"] = share(1.0);
    state.counters["p95_ms"] = share(0.95);
    const double n = static_cast<double>(frame_ms.size());
    state.counters["window_cpu_ms"] = (after.window - before.window) * 1e3 / n;
    state.counters["llvmpipe_cpu_ms"] = (after.llvmpipe - before.llvmpipe) * 1e3 / n;
    state.counters["others_cpu_ms"] = (workers_after - workers_before) * 1e3 / n;
    (void)r.g.terminate();
}
BENCHMARK(BM_RealDragFrames)
    ->ArgNames({"copies", "scenery", "notches", "gesture"})
    ->ArgsProduct({{0}, {1}, {0, 40}, {0, 1, 2}})
    ->ArgsProduct({{test::kClubCopies10k}, {1}, {0, 40}, {0, 1, 2}})
    ->Args({test::kClubCopies2k, 1, 0, 1})
    ->Args({test::kClubCopies10k, 0, 0, 1})
    ->Args({0, 1, 0, 3})
    ->Args({test::kClubCopies10k, 1, 0, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(cv::bench_once::min_time(5.0));

// The plan chosen with File → Open in an editor that shows an empty plan
// (a stand-in for the system's file dialog answers with its path), the
// pointer moving over the canvas as a hand's does, and back-to-back
// queries counting the frames as in real_frames, from the click on Open
// until 5 s after the track shows (the ground comes from its worker and
// its layer is painted meanwhile). The time is the longest frame;
// `p95_ms` the time 95 % of the frames took at most, `open_ms` the click
// to the track shown; `window_cpu_ms` and `llvmpipe_cpu_ms` the CPU of the
// window's thread and of llvmpipe's threads a frame meanwhile. Arguments
// as above, and (0, 0) for the club-made plan with its trains
// (cv/testing/club_made.hpp).
void BM_RealFileOpenFrames(benchmark::State &state) {
    if (skipped(state))
        return;
    const fs::path plan = plan_of(state);
    if (plan.empty())
        return state.SkipWithError("no club-made plan beside the tree");
    test::TempDir bin_dir("cv-club-open-bin");
    // The dialog's stand-in leaves a mark that it was asked.
    const fs::path asked = bin_dir.path() / "asked";
    gui::test::put_script(bin_dir.path(), "zenity", "touch '" + asked.string() + "'\necho '" + plan.string() + "'\n");
    const char *path = std::getenv("PATH");
    std::vector<double> all;
    double open_ms = 0, window_cpu = 0, llvmpipe_cpu = 0;
    for (auto _ : state) {
        bench::RealEditor e("cv-club-open", {"--no-start"},
                            {"CV_GUI_CAPTURE=", "PATH=" + bin_dir.path().string() + ":" +
                                                    (path ? path : "/usr/bin:/bin")});
        const std::unique_ptr<bench::EditorClient> c =
            bench::welcomed_client(e, "viewer", std::chrono::milliseconds(60000));
        const std::optional<std::string> window = e.g.window();
        if (!c || !window || !gui::test::wait_until([&] { return e.g.probed("menu-file").has_value(); }))
            return state.SkipWithError("the editor did not start");
        if (without_xtest(state, e.g))
            return;
        // File → Open, as a user chooses it, and again while the dialog was
        // not asked: on a loaded machine the click on the item can come
        // before the menu takes clicks (the row failed so about 1 in 10
        // beside busy loops).
        const auto canvas = e.g.probed("canvas");
        if (!canvas)
            return state.SkipWithError("no canvas");
        Clock::time_point clicked{};
        bool dialog = false;
        for (int tries = 0; tries < 5 && !dialog; ++tries) {
            // A menu the last try left open is closed first, as Escape does.
            if (tries > 0 && (!e.g.keys("Escape").ok() ||
                              !gui::test::wait_until([&] { return !e.g.probed("menu-open").has_value(); })))
                return state.SkipWithError("the File menu did not close");
            if (!e.g.click("menu-file").ok() ||
                !gui::test::wait_until([&] { return e.g.probed("menu-open").has_value(); }))
                return state.SkipWithError("no File menu");
            // The mark is this click's, not one an earlier iteration left.
            fs::remove(asked);
            if (!e.g.click("menu-open").ok())
                return state.SkipWithError("File → Open not clicked");
            clicked = Clock::now();
            dialog = gui::test::wait_until([&] { return fs::exists(asked); }, std::chrono::milliseconds(5000));
        }
        if (!dialog)
            return state.SkipWithError("File → Open asked no dialog after 5 clicks");
        const bench::ThreadTimes cpu0 = bench::thread_times(e.g.pid());
        std::vector<double> frame_ms;
        {
            Hand pointer(e.g, wiggle(*window, canvas->x + canvas->w / 2, canvas->y + canvas->h / 2));
            std::optional<Clock::time_point> shown;
            while (!shown || ms_since(*shown) < 5000) {
                if (ms_since(clicked) > 120000) {
                    const auto shown_canvas = e.g.probed("canvas");
                    const std::string why = "the plan did not show (the dialog " +
                                            std::string(fs::exists(asked) ? "was asked" : "was never asked") +
                                            ", the canvas's view " + (shown_canvas ? shown_canvas->value : "none") +
                                            ", track paints " + std::to_string(kept_paints(e.g)["track"]) + ")";
                    return state.SkipWithError(why.c_str());
                }
                const auto t0 = Clock::now();
                if (!c->next_frame())
                    return state.SkipWithError("no answer");
                frame_ms.push_back(ms_since(t0));
                if (!shown && shows_track(e.g)) {
                    shown = Clock::now();
                    open_ms = ms_since(clicked);
                }
            }
        }
        const bench::ThreadTimes cpu1 = bench::thread_times(e.g.pid());
        window_cpu += cpu1.window - cpu0.window;
        llvmpipe_cpu += cpu1.llvmpipe - cpu0.llvmpipe;
        std::sort(frame_ms.begin(), frame_ms.end());
        state.SetIterationTime(frame_ms.back() / 1e3);
        all.insert(all.end(), frame_ms.begin(), frame_ms.end());
        state.PauseTiming();
        (void)e.g.terminate();
        state.ResumeTiming();
    }
    std::sort(all.begin(), all.end());
    if (!all.empty())
        state.counters["p95_ms"] = all[all.size() * 95 / 100];
    state.counters["frames"] = static_cast<double>(all.size());
    state.counters["open_ms"] = open_ms;
    // CPU ms a frame, from the click to the end of the frames counted.
    const double frames = std::max<double>(1, static_cast<double>(all.size()));
    state.counters["window_cpu_ms"] = window_cpu * 1e3 / frames;
    state.counters["llvmpipe_cpu_ms"] = llvmpipe_cpu * 1e3 / frames;
}
BENCHMARK(BM_RealFileOpenFrames)
    ->Args({test::kClubCopies2k, 1})
    ->Args({test::kClubCopies10k, 1})
    ->Args({0, 0})
    ->Iterations(cv::bench_once::iterations(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The print window open at rest: the plan opened with --layout, its frames
// settled, then File → Print (argument 2: 0) or File → Print 1:1 (1) chosen
// (1:1 on the 57-copy plans is refused: more than 10,000 pages). For 10 s
// nothing happens; `rest_window_cpu` and `rest_llvmpipe_cpu` are the CPU
// ms a second of the window's thread and of llvmpipe's threads meanwhile.
// Then frames as real_frames counts them, the pointer moving over the
// canvas: the time is one frame, `max_ms` and `p95_ms` the longest and the
// 95th percentile. Plans as BM_RealFileOpenFrames's.
void BM_RealPrintWindow(benchmark::State &state) {
    if (skipped(state))
        return;
    const fs::path plan = plan_of(state);
    if (plan.empty())
        return state.SkipWithError("no club-made plan beside the tree");
    Running r(plan);
    if (!r.ok())
        return state.SkipWithError("the editor did not show the plan");
    const std::optional<std::string> window = r.g.window();
    const auto canvas = r.g.probed("canvas");
    if (!window || !canvas)
        return state.SkipWithError("no window");
    // The ground and the first checks in: the frames are at rest.
    std::this_thread::sleep_for(rest_s(8));
    std::unique_ptr<bench::EditorClient> c = r.client();
    if (!c)
        return state.SkipWithError("no Welcome");
    const std::string item = state.range(2) ? "menu-print-1to1" : "menu-print";
    if (without_xtest(state, r.g))
        return;
    // The first click may only give the window the focus.
    bool menu = false;
    for (int i = 0; i < 3 && !menu; ++i)
        menu = r.g.click("menu-file").ok() &&
               gui::test::wait_until([&] { return r.g.probed(item).has_value(); }, std::chrono::seconds(5));
    if (!menu)
        return state.SkipWithError("no File menu");
    if (!r.g.click(item).ok() || !gui::test::wait_until([&] { return r.g.probed("print-pages").has_value(); }))
        return state.SkipWithError(("the print window did not open: " + gui::test::probed_value(r.g, "status-line")).c_str());
    // Off the window and the menus: the pointer rests over the canvas, and
    // no client is connected while the editor rests.
    c.reset();
    if (gui::test::run_program({"xdotool", "mousemove", "--window", *window,
                                std::to_string(static_cast<int>(canvas->x + canvas->w / 2)),
                                std::to_string(static_cast<int>(canvas->y + canvas->h / 2))},
                               {"DISPLAY=" + r.g.x().display(), "XAUTHORITY="})
            .status != 0)
        return state.SkipWithError("the pointer did not move");
    std::this_thread::sleep_for(rest_s(2));
    const bench::ThreadTimes rest0 = bench::thread_times(r.g.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(rest_s(10));
    const bench::ThreadTimes rest1 = bench::thread_times(r.g.pid());
    const double seconds = ms_since(t0) / 1e3;
    state.counters["rest_window_cpu"] = (rest1.window - rest0.window) * 1e3 / seconds;
    state.counters["rest_llvmpipe_cpu"] = (rest1.llvmpipe - rest0.llvmpipe) * 1e3 / seconds;
    c = r.client();
    if (!c)
        return state.SkipWithError("no Welcome");
    {
        Hand pointer(r.g, wiggle(*window, canvas->x + canvas->w / 2, canvas->y + canvas->h / 2));
        for (int i = 0; i < 10; ++i)
            (void)c->next_frame();
        const bench::ThreadTimes before = bench::thread_times(r.g.pid());
        std::vector<double> frame_ms;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            if (!c->next_frame())
                return state.SkipWithError("no answer");
            frame_ms.push_back(ms_since(t0));
        }
        const bench::ThreadTimes after = bench::thread_times(r.g.pid());
        const double frames = static_cast<double>(frame_ms.size());
        state.counters["window_cpu_ms"] = (after.window - before.window) * 1e3 / frames;
        state.counters["llvmpipe_cpu_ms"] = (after.llvmpipe - before.llvmpipe) * 1e3 / frames;
        std::sort(frame_ms.begin(), frame_ms.end());
        state.counters["max_ms"] = frame_ms.back();
        state.counters["p95_ms"] = frame_ms[frame_ms.size() * 95 / 100];
    }
    (void)r.g.terminate();
}
BENCHMARK(BM_RealPrintWindow)
    ->Args({test::kClubCopies2k, 1, 0})
    ->Args({test::kClubCopies2k, 1, 1})
    ->Args({test::kClubCopies10k, 1, 0})
    ->Args({test::kClubCopies10k, 1, 1})
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Iterations(cv::bench_once::iterations(200))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- the editor at rest after an edit -----------------------------------------------------

// The frames the editor drew and processed so far, from its probe ("drawn",
// "frame"); none before its first frame.
struct FrameCounts {
    long long drawn = 0, frames = 0;
};
std::optional<FrameCounts> frame_counts(const gui::test::GuiProcess &g) {
    const auto drawn = g.probed("drawn"), frame = g.probed("frame");
    if (!drawn || !frame)
        return std::nullopt;
    try {
        return FrameCounts{std::stoll(drawn->value), std::stoll(frame->value)};
    } catch (...) {
        return std::nullopt;
    }
}

// Until the editor drew no frame and its workers (`workers_cpu`) used
// under 20 ms of CPU in every half second of `quiet_ms` (a build of the
// ground or the simulator takes a core or more; the 10k plans' workers at
// rest 5-10 ms), at most
// `deadline_ms` from now; the milliseconds from `t0` to the last frame it
// drew meanwhile (0 when it drew none), none when it never rested. A
// drag's ground is built and its terrain painted seconds after the frames
// of the drag itself rested.
std::optional<double> until_drawing_stops(const gui::test::GuiProcess &g, Clock::time_point t0,
                                          double quiet_ms, double deadline_ms) {
    const auto start = Clock::now();
    std::optional<FrameCounts> last = frame_counts(g);
    double workers = workers_cpu(g.pid()), last_drawn_ms = 0;
    auto quiet_since = Clock::now();
    while (ms_since(start) < deadline_ms && ms_since(quiet_since) < quiet_ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::optional<FrameCounts> now = frame_counts(g);
        const double busy = workers_cpu(g.pid());
        const bool drew = now && (!last || now->drawn != last->drawn);
        if (drew)
            last_drawn_ms = ms_since(t0);
        if (drew || busy - workers >= 0.020)
            quiet_since = Clock::now();
        last = now;
        workers = busy;
    }
    if (ms_since(quiet_since) < quiet_ms)
        return std::nullopt;
    return last_drawn_ms;
}

// The editor over `seconds` with nobody at the window and no client: the
// CPU of the whole process (percent of a core, the threads that ended
// included) and the frames a second it drew and processed.
struct Rest {
    double cpu_pct = 0, drawn_per_s = 0, frames_per_s = 0;
};
Rest rest_of(const gui::test::GuiProcess &g, double seconds) {
    const std::optional<FrameCounts> f0 = frame_counts(g);
    const double cpu0 = bench::process_cpu(g.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = bench::process_cpu(g.pid());
    const double s = ms_since(t0) / 1e3;
    const std::optional<FrameCounts> f1 = frame_counts(g);
    Rest r;
    r.cpu_pct = (cpu1 - cpu0) * 100 / s;
    if (f0 && f1) {
        r.drawn_per_s = static_cast<double>(f1->drawn - f0->drawn) / s;
        r.frames_per_s = static_cast<double>(f1->frames - f0->frames) / s;
    }
    return r;
}

// The editor at rest before and after one edit, as a user meets it: the
// plan opened with --layout, its workers and frames come to rest, 10 s
// with nobody at the window and no client; then the edit (argument 2: 0 a
// client's move of one piece by 1 mm and back, answered, the client gone;
// 1 a hand's drag of the piece 40 points off its neighbours, the pointer
// left where it let go), its workers and frames at rest again, and
// 10 s more. `*_before` and `*_after` are those spans: `cpu_pct` the
// process's CPU in percent of a core, `drawn_per_s` the frames drawn and
// swapped a second, `frames_per_s` the frames processed (a frame that
// draws what the window shows already is neither drawn nor swapped);
// `cpu_rise_pct` the rise, after over before. The time is from the edit's
// end to the last frame drawn after it, or the whole wait (60 s) when the
// frames never stop.
void BM_RealRestAfterEdit(benchmark::State &state) {
    if (skipped(state))
        return;
    const fs::path &plan = club_file(state);
    const bool drag = state.range(2) != 0;
    const std::optional<Vec2> piece = drag_point(plan, copies_of(state));
    if (drag && !piece)
        return state.SkipWithError("no piece to drag");
    // Run once in the test command, the rests are short: enough to find a
    // row that aborts.
    const bool once = cv::bench_once::once();
    const double kRestS = once ? 1 : 10, kQuietMs = once ? 500 : 5000, kDeadlineMs = once ? 2000 : 60000;
    for (auto _ : state) {
        Running r(plan);
        if (!r.ok())
            return state.SkipWithError("the editor did not show the plan");
        (void)until_drawing_stops(r.g, Clock::now(), kQuietMs, kDeadlineMs);
        const Rest before = rest_of(r.g, kRestS);
        if (drag) {
            const auto at = on_screen(r.g, *piece);
            if (!at)
                return state.SkipWithError("no canvas");
            if (without_xtest(state, r.g))
                return;
            if (!r.g.drag(*at, {at->first + 40, at->second}).ok())
                return state.SkipWithError("xdotool failed");
            if (!gui::test::wait_until([&] {
                    const auto undo = r.g.probed("hist-undo");
                    return undo && undo->state.find("disabled") == std::string::npos;
                }))
                return state.SkipWithError("the drag moved nothing");
        } else {
            const auto c = r.client();
            if (!c)
                return state.SkipWithError("no Welcome");
            double dx = 1;
            for (int i = 0; i < 2; ++i)
                if (!move_to_and_fro(*c, middle_straight(state), dx))
                    return state.SkipWithError("no answer");
        }
        const auto edited = Clock::now();
        const std::optional<double> last_drawn_ms =
            until_drawing_stops(r.g, edited, kQuietMs, kDeadlineMs);
        const double waited_ms = ms_since(edited);
        const Rest after = rest_of(r.g, kRestS);
        state.SetIterationTime(last_drawn_ms.value_or(waited_ms) / 1e3);
        state.counters["cpu_pct_before"] = before.cpu_pct;
        state.counters["cpu_pct_after"] = after.cpu_pct;
        state.counters["cpu_rise_pct"] = after.cpu_pct - before.cpu_pct;
        state.counters["drawn_per_s_before"] = before.drawn_per_s;
        state.counters["drawn_per_s_after"] = after.drawn_per_s;
        state.counters["frames_per_s_before"] = before.frames_per_s;
        state.counters["frames_per_s_after"] = after.frames_per_s;
        state.PauseTiming();
        (void)r.g.terminate();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RealRestAfterEdit)
    ->ArgNames({"copies", "scenery", "drag"})
    ->ArgsProduct({{test::kClubCopies2k, test::kClubCopies10k, kClubMade}, {1}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
