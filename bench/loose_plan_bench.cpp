// The real editor on a plan of many open ends: the demo loop beside 10,000
// loose straights, each a piece of its own with an open end at both ends
// (20,000 open ends). The cv-gui program runs on a private Xvfb with
// llvmpipe, started with --layout; a client moves one loose piece by 1 mm,
// back and forth, and waits until the move is answered and drawn, as
// club_plan_bench's BM_RealClientMove does on the club plans. Every answer
// lists the plan's open ends, so `answer_kB` is about 1.5 MB. The argument
// is the room between the pieces of a row, in mm: 50 leaves the ends apart,
// 20 makes every two facing ends a near gap (9,900 of them), each marked
// and labelled on the plan.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "cv/base/check.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/track.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "once.hpp"
#include "real_editor.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cv;
using Clock = std::chrono::steady_clock;

// Run once in the test command, a plan of the same rows with a tenth of
// the pieces (bench/once.hpp).
int loose_pieces() { return cv::bench_once::once() ? 1'000 : 10'000; }

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The demo and, below it, straights of 100 mm in rows of 100, `apart` mm
// between the pieces of a row and `rows` mm from one row to the next, piece
// "L<k>" on nodes "L<k>a" and "L<k>b".
Layout demo_with_loose_pieces(int count, double apart, double rows) {
    Layout l = sim::demo::layout();
    test::add_loose_straights(l, count, {0, 2000}, 100 + apart, rows, 0);
    return l;
}

fs::path loose_file(int apart, int rows) {
    static test::TempDir dir("cv-loose-bench");
    const fs::path p =
        dir.path() / ("loose-" + std::to_string(apart) + "-" + std::to_string(rows) + ".cv-layout.json");
    if (!fs::exists(p))
        CV_CHECK(save_layout_file(p, demo_with_loose_pieces(loose_pieces(), apart, rows)).ok(),
                 "writing " + p.string());
    return p;
}

// The editor on the loose plan of `state`'s first two arguments, at rest,
// a client's Hello answered; with the test probe or, as in a user's
// window, without it (then the plan counts as shown once the editor
// rests). Runs `rounds` with the client's line, then the editor is ended.
template <class Rounds> void on_loose_plan(benchmark::State &state, bool probed, Rounds rounds) {
    test::TempDir dir("cv-loose-run");
    const std::uint16_t port = gui::test::free_port();
    std::vector<std::string> env{"CV_GUI_CAPTURE="};
    if (!probed)
        env.emplace_back("CV_GUI_PROBE=");
    gui::test::GuiProcess g({"--layout", loose_file(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))).string(),
                             "--port", std::to_string(port)},
                            dir.path() / "config", env);
    if (probed && (!gui::test::wait_until([&] { return !g.running() || bench::shows_big_plan(g); },
                                          std::chrono::milliseconds(120000)) ||
                   !g.running()))
        return state.SkipWithError("the editor did not show the plan");
    const std::unique_ptr<gui::test::LineClient> client = gui::test::connect_at_once(port);
    if (!client->ok())
        return state.SkipWithError("the editor took no client");
    gui::test::LineClient &line = *client;
    line.send(R"({"type":"Hello","client":"bench","version":1,"role":"editor"})");
    std::size_t answer_bytes = 0;
    // The first line holding `marker` within a minute.
    auto until = [&](std::string_view marker) {
        const auto t0 = Clock::now();
        while (ms_since(t0) < 60000)
            if (auto l = line.line(60000); l && l->find(marker) != std::string::npos) {
                answer_bytes = l->size();
                return true;
            }
        return false;
    };
    if (!until("Welcome"))
        return state.SkipWithError("no Welcome");
    bench::until_editor_rests(g.pid());
    if (!g.running())
        return state.SkipWithError("the editor ended");
    const bench::ThreadTimes before = bench::thread_times(g.pid());
    const double process_before = bench::process_cpu(g.pid());
    if (!rounds(line, until, answer_bytes))
        return;
    const bench::ThreadTimes after = bench::thread_times(g.pid());
    const double process_after = bench::process_cpu(g.pid());
    const double n = static_cast<double>(state.iterations());
    state.counters["window_cpu_ms"] = (after.window - before.window) * 1e3 / n;
    state.counters["llvmpipe_cpu_ms"] = (after.llvmpipe - before.llvmpipe) * 1e3 / n;
    state.counters["others_cpu_ms"] = ((process_after - process_before) - (after.window - before.window) -
                                       (after.llvmpipe - before.llvmpipe)) * 1e3 / n;
    (void)g.terminate();
}

// `by`: the mm the piece moves, back and forth along its row.
void client_moves_loose(benchmark::State &state, bool probed, double by = 1) {
    on_loose_plan(state, probed, [&](gui::test::LineClient &line, auto &until, std::size_t &answer_bytes) {
        double dx = by;
        int id = 0;
        std::size_t edit_bytes = 0;
        for (auto _ : state) {
            edit::Move m;
            m.edges = {"L" + std::to_string(loose_pieces() / 2 + 50) + ".1"};
            m.dx = dx = -dx;
            m.strand = false;
            const std::string rid = std::to_string(++id);
            line.send(R"({"type":"Edit","command":)" + edit::EditCommand(m).to_text() + R"(,"request_id":)" +
                      rid + "}");
            if (!until(R"("request_id":)" + rid)) {
                state.SkipWithError("no answer");
                return false;
            }
            edit_bytes = answer_bytes;
            line.send(R"({"type":"Query","what":"state"})");
            if (!until(R"("QueryResult")")) {
                state.SkipWithError("no frame after the answer");
                return false;
            }
        }
        state.counters["answer_kB"] = static_cast<double>(edit_bytes) / 1e3;
        return true;
    });
}

// A client's move of one loose piece in the middle of the rows by 1 mm,
// back and forth: the request until its answer, then a state query
// answered by the frame after the one that drew the move.
//   Release, this machine, load 45-65 on 15 cores (other builds beside),
//   the tree before and after one after the other:
//   50: before 880 (load 57), 1,208, 1,340 ms; after 979, 950, 1,018-1,086 ms.
//   The reply's list of open ends (`edit_report`, 7 % of the editor's
//   samples before) and the copy of the reply into its message (3 %) are
//   gone from the profile; what is left waits for the checks' run on their
//   worker (the clearance check's stretches, the grade runs, one "open end"
//   finding per end), the kept layers painted anew and drawn into pictures
//   (`RetainedLayer::draw`, `make_picture`, `GlTextures::render`) and the
//   renderer's draw of the frame's lists.
//   20: before no answer within a minute (the probe's scan for each of the
//   9,900 gap labels' keys made a frame quadratic in them: 27 % of the
//   samples, `Probe::log`); after 1,965 ms (load 72), the 9,900 near-gap
//   rings and labels still drawn in each frame of the fitted plan.
// The kept layers painted anew: the squares to draw again and the tiles
// shown were found by hashing every triangle of every layer byte by byte
// (`sign_squares` 22 %, `mark_tiles` 5 % of the window thread's samples,
// the 20,000 end marks' rings most of them), and the frame of the change
// drew the repainted layers' triangles, not their pictures (the renderer
// 19 %, the frames' compare copying into fresh pages 10 %). Now a painting
// of the same shape is compared with the last one and only the triangles
// that differ are looked at. Release, 20 iterations, before and after one
// after the other:
//   load 8-11:  50: before 307, 307 ms; after 113, 128 ms.
//               20: before 697, 610 ms; after 392, 334 ms.
//   load 30-35 (other builds beside, 60 iterations): 50: before 378-495 ms,
//   after 363-388 ms, the threads then waiting for a core more than
//   working: per move the window's thread took about 44 ms of CPU, the
//   checks' worker 30 ms, the simulator's build 4 ms, llvmpipe's threads
//   3 ms together.
//   What is left at 50, by the window thread's samples: the near-gap
//   search of each revision (`find_gaps` over every end, 22 %), the move
//   itself (`tidy_nodes` sorting every track end, 8 %), the end marks
//   painted anew (`draw_end_marks`, `keep` 17 %), the reply's open ends
//   written (`send_waiting_answers` 10 %); at 20 the widget probe's file
//   of every frame with its 9,900 gap labels (26 %, the test harness's
//   own cost), the near-gap rings and labels drawn in every frame
//   (`draw_overlay` 13 %) and rendered by llvmpipe from the frame's
//   thread (21 %).
// The probe's file was written out twice a frame without pictures, each
// time through a tree of every label; the reply's open ends were copied
// entry by entry from all over the heap (now the list keeps its whole text,
// patched where entries change); each gap's label was formatted anew.
// Release, 10 iterations x 4, before and after one after the other:
//   load 9-10: 50: before 72.0 ms, after 70.4 ms (the kept layers' repaint
//              and the edit's `tidy_nodes`, 6 % of the window thread, are
//              most of what is left).
//              20: before 306 ms, after 254 ms; left: llvmpipe drawing the
//              9,900 rings and labels from the window thread (28 %), the
//              overlay's painting of them (13 %), the probe's entries (8 %).
// The kept end marks (20,000 rings, 520,000 triangles) were painted whole
// on each move: every mark copied from the last painting into the list and
// back into its cache, the list kept and compared byte for byte with the
// last, and every triangle looked at for the one square drawn anew. Now the
// marks that moved are painted alone and put where theirs stood in the
// kept painting, and the picture's redraw passes over the runs of
// triangles boxed elsewhere. Release, 100 iterations, before and after one
// after the other, load 5.5-6.6: 50: before 77.3, 70.3, 77.2, 77.9 ms;
// after 61.0, 65.7, 56.4, 57.0 ms. In the window thread's samples the kept
// layers' draws went from 28.9 % to 14.7 % (the end marks' repaint,
// `paint_scratch`, `keep`, `follow_changes`, 17 %, is gone); what is left
// of them is the one square drawn anew (`GlTextures::render` 9 %, its
// 16,000 ring triangles copied and rasterised by llvmpipe), the walk over
// every end for the marks that moved (2.5 %) and the track layer, painted
// whole, 3.7 %. At 20 no change stands out of the noise (325-353 ms, load 5-6).
// The track layer was painted whole on each move, and each patched layer's
// picture drew anew the whole 64-pixel square its change reached: the end
// marks' square held 16,000 ring triangles, each copied with three vertices
// of its own, found by walking 132,000 triangles of the runs whose boxes
// met it (the ends' marks lie in the order of their names, so runs jump
// across the plan). Now the track layer is patched as the end marks are
// (its painting noted edge by edge, a move painting the one piece), a patch
// draws the box of pixels its shapes reach (2,700 triangles of the marks,
// 10 of the track), a run's shared vertices are copied once and triangles
// are boxed in runs of 16 (12,900 walked). Release, 10 iterations x 4
// editor starts, before and after one after the other, load 3.7-4.0:
//   50: before 48.9, 48.2, 49.8, 50.4 / 42.3, 45.4, 41.2, 57.7 ms;
//       after  40.2, 38.8, 42.0, 35.2 / 34.1, 40.6, 39.2, 38.0 ms.
//   (300 iterations, load 6-10: before 41.8, 42.9, 40.5 ms; after the
//   first three changes 33.7, 38.2, 34.6 ms; load 7-8, all of them: before
//   37.5, 40.5 ms, after 33.4, 32.2 ms.)
// In the window thread's samples the kept layers' draws went from 16.8 %
// (the track already patched) to 8.1 %, `GlTextures::render` from 11.0 %
// to 3.6 %; the track's patch, a signature of each edge's inputs, is 1.2 %.
// What is left there: the end marks' walk over every end (2.8 %),
// `DrawnPlan::refresh` comparing every edge with the one its path was built
// from (6.6 %) and the probe's entries (7 %).
// The move's `tidy_nodes` hashed every edge end of the plan after each move;
// now the session knows its plan is tidy and a move tidies only the nodes
// it cuts (a loose piece: none). `tidy_nodes` and its `IdMap` lookups, about
// 3 % of the process's samples, are gone; `EditSession::apply` went from
// 5.9 % to 2.6 % of them. The demo has no boards, so no ground is built
// here either way (moving a piece beside a board: terrain_bench's
// `BM_GroundAfterALooseMove`). Release, before and after one after the
// other: 300 iterations, load 6-7: 50: before 36.4, 44.3, 39.8 ms; after
// 38.8, 39.9, 37.8 ms; 10 iterations x 4, load 11-12: before 40.9-49.8 ms,
// after 42.4-55.3 ms: within the noise of the editor's starts.
// After the drawn plan's rebuild follows a move's changed edges and nodes
// (no id table of every edge, the pieces, ends and joints kept): its share
// of the window thread's samples went from 9.3 % to 2.5 %; the window
// thread's CPU per move (800 iterations, schedstat over 8 s, before and
// after one after the other, load 6-11) from 42.0, 41.5 ms to 38.3, 31.3
// ms. The wall time stays within the noise: 300 iterations, load 8-10:
// before 45.8, 39.4 ms, after 43.7, 39.6 ms.
// After an edit's new open ends are found among views of the open ends
// after it (no copy of each of the 20,000 ids), the two lists went from
// 3.8 % to 3.2 % of the window thread's samples; at load 10-13 the window
// thread's CPU per move, before and after all of these, is within the noise
// (before 22.5, 30.0 ms, after 26.4, 26.5 ms; 35.2, 42.0 -> 39.0, 38.2 ms a
// move).
// The arguments: mm between the pieces of a row, and from one row to the
// next. Rows 40 mm apart cost what rows 60 mm apart cost (load 16-19: 50:
// 57.8 against 59.7 ms, 20: 277 against 261 ms); the cost grows with the
// near gaps of pieces 20 mm apart in a row (bench/NOTES.md).
// The near gaps' marks were painted on every frame's list; now they are a
// kept layer patched by a move. Load 14-16, before and after one after the
// other: 20 apart, rows 60 / 40: before 208-220 / 208-228 ms, after
// 80-100 / 89-97 ms (llvmpipe 245-281 -> 27-34 ms a move); 50 apart as
// before (46-62 ms). What is left at 20 is mostly the test probe's entries
// for the 9,900 labels (bench/NOTES.md). The probe now keeps the plan's
// texts from the frame before while none changed: at 20 apart the window
// thread's CPU a move went from 78-89 to 68-73 ms (load 12-25), the probe
// from about 40 % of its samples to 4 %. Now the running editor's probe
// takes the plan's texts down only when a test asks (CV_GUI_PROBE_TEXTS=1,
// which this benchmark does not): at 20 apart the window thread's CPU a
// move went from 42 to 28 ms (bench/NOTES.md).
void BM_RealClientMoveLoose(benchmark::State &state) { client_moves_loose(state, true); }
BENCHMARK(BM_RealClientMoveLoose)
    ->ArgNames({"apart", "rows"})
    ->ArgsProduct({{50, 20}, {60, 40}})
    ->Iterations(cv::bench_once::iterations(10))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same moves in an editor without the test probe, as a user's window
// runs: what the probe's own readers cost is left out.
void BM_RealClientMoveLooseUnprobed(benchmark::State &state) { client_moves_loose(state, false); }
BENCHMARK(BM_RealClientMoveLooseUnprobed)
    ->ArgNames({"apart", "rows"})
    ->ArgsProduct({{50, 20}, {40}})
    ->Iterations(cv::bench_once::iterations(10))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A client's move by 10 mm of a piece between two near gaps of 20 mm,
// back and forth: the move closes the gap on one side (30 mm, past the
// 25 mm of a near gap) and narrows the other to 10 mm, the move back opens
// the first again. On the plan of rows 40 mm apart a user met it at
// 224-254 ms a move (load 1-11), the near gaps' kept layer painted whole
// and its picture's squares signed anew for each move (bench/NOTES.md).
void BM_RealClientMoveLooseClosingAGap(benchmark::State &state) {
    client_moves_loose(state, state.range(2) != 0, 10);
}
BENCHMARK(BM_RealClientMoveLooseClosingAGap)
    ->ArgNames({"apart", "rows", "probe"})
    ->ArgsProduct({{20}, {40}, {1, 0}})
    ->Iterations(cv::bench_once::iterations(10))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Frames of the loose plan at rest: a client's state query, answered by
// the frame after it, again and again; the third argument 1 with the test
// probe, 0 without it as in a user's window.
void BM_RealFramesAtRestLoose(benchmark::State &state) {
    on_loose_plan(state, state.range(2) != 0,
                  [&](gui::test::LineClient &line, auto &until, std::size_t &) {
                      for (auto _ : state) {
                          line.send(R"({"type":"Query","what":"state"})");
                          if (!until(R"("QueryResult")")) {
                              state.SkipWithError("no frame after the query");
                              return false;
                          }
                      }
                      return true;
                  });
}
BENCHMARK(BM_RealFramesAtRestLoose)
    ->ArgNames({"apart", "rows", "probe"})
    ->ArgsProduct({{20}, {40}, {1, 0}})
    ->Iterations(cv::bench_once::iterations(200))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
