// The edit session on a large plan: one edit with its report and the
// registered checks, a batch of frames, the locked-layer guard, the plan
// queries, and the memory 200 undo steps hold.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/queries.hpp"
#include "cv/edit/session.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/gap_tracker.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/club_made.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/flex_yard_plan.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "once.hpp"
#include "ratios.hpp"
#include "session/open_end_list.hpp"
#include "session/session_steps.hpp"

namespace {

using namespace cv;

// 100 rows of 100 straight edges of 100 mm, 500 buildings, a 1000 × 1000
// sculpt; other numbers of rows scale the buildings and the sculpt's rows alike.
Layout big_plan(bool sculpt = true, int rows = 100) {
    Layout l;
    l.name = "bench";
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i <= 100; ++i)
            l.nodes.push_back(Node{"n" + std::to_string(row) + "_" + std::to_string(i), {i * 100.0, row * 60.0, 0}});
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < 100; ++i) {
            Edge e;
            e.id = "e" + std::to_string(row) + "_" + std::to_string(i);
            e.a = "n" + std::to_string(row) + "_" + std::to_string(i);
            e.b = "n" + std::to_string(row) + "_" + std::to_string(i + 1);
            e.geometry = Straight{{i * 100.0, row * 60.0}, {(i + 1) * 100.0, row * 60.0}};
            e.length_mm = 100;
            e.source.part_no = "24188";
            e.source.index = static_cast<std::size_t>(row * 100 + i);
            l.edges.push_back(std::move(e));
        }
        l.track_ends.push_back({"n" + std::to_string(row) + "_0", false});
        l.track_ends.push_back({"n" + std::to_string(row) + "_100", false});
    }
    for (int b = 0; b < 5 * rows; ++b) {
        Building x;
        x.id = "b" + std::to_string(b + 1);
        x.maker = "Faller";
        x.part_no = "130" + std::to_string(b);
        x.pos = {b * 20.0, -300};
        l.buildings.push_back(std::move(x));
    }
    if (sculpt) {
        l.terrain = Terrain{};
        Sculpt s;
        s.cell_mm = 10;
        s.nx = 1000;
        s.ny = static_cast<std::size_t>(10 * rows);
        s.tenths.assign(s.nx * s.ny, 0);
        l.terrain->sculpt = std::move(s);
    }
    return l;
}

// The bench arm: raises the far end of one edge.
edit::OperationFn raise_edge(std::size_t k) {
    return [k](Layout &l) -> Result<edit::EditOutcome> {
        l.edges[k % l.edges.size()].height_b += 0.5;
        return edit::EditOutcome::make("Raise");
    };
}

// A 50 × 50 patch of the sculpt, somewhere else each time.
edit::OperationFn sculpt_patch(std::size_t k) {
    return [k](Layout &l) -> Result<edit::EditOutcome> {
        auto &s = *l.terrain->sculpt;
        std::size_t r0 = (k * 37) % (s.ny - 50), c0 = (k * 91) % (s.nx - 50);
        for (std::size_t r = r0; r < r0 + 50; ++r)
            for (std::size_t c = c0; c < c0 + 50; ++c)
                s.tenths[r * s.nx + c] += 3;
        return edit::EditOutcome::make("Sculpt");
    };
}

// Rows of 100 edges; the base size is 100 rows.
void apply_with_report_on(benchmark::State &state, int rows) {
    edit::EditSession s(tracklib::Library::global(), big_plan(true, rows));
    std::size_t k = 0;
    for (auto _ : state) {
        auto r = edit::apply_operation(s, edit::Guard::guarded, raise_edge(k++));
        if (!r.ok()) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        json::Value reply = edit::reply_json(s, *r);
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations() * 100 * rows);
}
void BM_ApplyWithReport_quarter(benchmark::State &state) { apply_with_report_on(state, 25); }
void BM_ApplyWithReport(benchmark::State &state) { apply_with_report_on(state, 100); }
void BM_ApplyWithReport_x4(benchmark::State &state) { apply_with_report_on(state, 400); }
BENCHMARK(BM_ApplyWithReport_quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyWithReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyWithReport_x4)->Unit(benchmark::kMillisecond);

// Each iteration moves the edge `edge` 1 mm, back and forth, and writes
// the session's reply without the problems the check worker adds later.
void move_back_and_forth(benchmark::State &state, edit::EditSession &s, std::string edge) {
    edit::Move m;
    m.edges = {std::move(edge)};
    m.strand = false;
    m.dx = 1;
    for (auto _ : state) {
        m.dx = -m.dx;
        auto r = s.apply(edit::EditCommand(m));
        if (!r.ok())
            return state.SkipWithError(r.error().c_str());
        json::Value reply = edit::reply_json_without_problems(s, *r);
        benchmark::DoNotOptimize(reply);
    }
}

// A client's move on the club plans (cv/testing/club_plan.hpp; args
// copies, scenery) as the editor's frame takes it: one plain straight of
// the middle copy moved by 1 mm, back and forth, through the session, with
// the reply whose problems the check worker adds later.
// Release, this machine at load 31 on 15 cores, medians of three: 11/1
// 3.8 ms; 57/0 22.7 ms; 57/1 20.2 ms. Profile (57/0, of the timed part):
// the step taken 35 % (its snapshot comparing chunks 24 %, the plan moved
// in 12 %), the reply's open ends and piece count 22 %, the move itself
// 18 %, the copy the command works on most of the rest.
//   later (load 18-32, medians of three, runs taken in turn):
//   before: 11/1 2.2-4.0 ms; 57/0 14.3-23.7 ms; 57/1 16.9-24.1 ms
//   with the command editing the layout in place (left out: a failed edit
//   put the layout back from the newest step and so freed lists callers
//   held references into): 57/0 11.8-14.8 ms; 57/1 12.6-14.4 ms
//   after (a step tries the earlier step's chunk at the same place before
//   the lookup by key): 11/1 3.0-3.7 ms; 57/0 13.8-22.1 ms; 57/1 18.1-23.8
//   ms, within the noise of that load. Profile (57/0, the timed part, in-
//   place tree): the step's snapshot 37 % (comparing the chunks an edit
//   left alone), the move 23 % (unjoin_marked 20 %), tidy_nodes 12 %, the
//   reply 30 % (open ends 12 %, the kept track shape compared 9 %); the
//   copy the command works on comes on top of those here.
//   with the checks kept between moves (the session's move itself as it
//   was, load 25, medians of three): 11/1 2.5 ms; 57/0 20.8 ms; 57/1
//   16.9 ms. The checks the worker then runs: BM_ClubChecksAfterMove.
//   with the edit on the session's kept second layout (the plan neither
//   copied nor freed per edit; the layout before the edit brought to the
//   new one by the chunks the two steps do not share), an earlier chunk
//   still in place taken without hashing its keys, and the rest of the plan
//   compared in place; before and after taken in turn, load 19-21, medians
//   of three: before 11/1 2.3-4.5 ms; 57/0 14.2-48.0 ms; 57/1 17.0-35.2 ms.
//   after 11/1 1.5-2.5 ms; 57/0 10.3-13.0 ms; 57/1 23.6-23.8 ms wall,
//   15.6-16.4 ms CPU (the load swung the wall times). Callgrind (57/1, the
//   session's apply alone, instructions an edit): before 58.6 M (the
//   command's copy of the plan 11.7 M, the step 17.2 M: its snapshot 12.8 M
//   and the old plan freed 4.4 M; the move 17.1 M, the terrain's systems
//   5.3 M, the frame's id lists 5.8 M). after 40.4 M over 19 edits, the
//   first of which still copies the plan (45.9 M once): about 38 M an edit
//   after it; the step 9.4 M (its snapshot 8.7 M, bringing the spare along
//   0.7 M); the move 16.6 M (unjoin_marked 14.3 M, tidy_nodes 7.9 M of it)
//   is now the largest part, then the terrain's systems 5.3 M (since then
//   each run of one part number noted once) and the frame's id lists.
void BM_ClubSessionMove(benchmark::State &state) {
    const int copies = cv::bench_once::club_copies(static_cast<int>(state.range(0)));
    edit::EditSession s(tracklib::Library::global(), test::club_plan({copies, state.range(1) != 0}),
                        std::nullopt, edit::Extensions::make());
    move_back_and_forth(state, s, "p" + std::to_string(copies / 2 * test::kClubPiecesPerCopy + 116));
}
BENCHMARK(BM_ClubSessionMove)
    ->Args({test::kClubCopies2k, 1})
    ->Args({test::kClubCopies10k, 0})
    ->Args({test::kClubCopies10k, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A helix laid by the session on the club plans, beside the boards, and
// undone: the answer names what the checks find of it, so the edit runs
// the plan's checks before and after (arg: copies; with scenery).
//   Release, load 9-14: 11 copies 20.5 ms wall, 13.9 ms CPU; 57 copies
//   81-100 ms wall, 46-64 ms CPU. Without the two runs of the checks 7.6 ms
//   and 30.8 ms: they cost what a problems query of the plan costs, twice,
//   once for each tool's edit (a template laid or changed, a connection).
void BM_ClubSessionHelix(benchmark::State &state) {
    const int copies = cv::bench_once::club_copies(static_cast<int>(state.range(0)));
    edit::EditSession s(tracklib::Library::global(), test::club_plan({copies, true}), std::nullopt,
                        edit::Extensions::make());
    auto params = json::parse(R"({"system":"Maerklin H0 C","turns":2,"radius":360})");
    const edit::ApplyTemplate helix{"helix", *params, std::nullopt, Pose{{-1500, 0}, 0}};
    for (auto _ : state) {
        auto r = s.apply(edit::EditCommand(helix));
        if (!r.ok())
            return state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
        if (!s.undo().ok())
            return state.SkipWithError("undo");
    }
}
BENCHMARK(BM_ClubSessionHelix)
    ->Arg(test::kClubCopies2k)
    ->Arg(test::kClubCopies10k)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The plan of a session row: the club plan of `copies` with scenery or
// none, copies 0 the plan a club made (cv/testing/club_made.hpp).
Layout session_plan(int copies, bool scenery) {
    if (copies != 0)
        return test::club_plan({copies, scenery});
    const test::TempDir dir("cv-session-bench");
    auto read = load_layout_file(test::unzip_club_made(dir.path()));
    CV_CHECK(read.ok(), "the club's plan: " + (read.ok() ? std::string() : read.error()));
    return std::move(*read);
}

// The plain straight of the middle copy, or of the club-made plan's middle
// board.
std::string middle_straight(int copies) {
    return copies == 0 ? std::string(test::kClubMadePiece)
                       : "p" + std::to_string(copies / 2 * test::kClubPiecesPerCopy + 116);
}

// The release's edit: the move as a batch of one command, as the editor's
// release sends it (a join or a turn would follow it in the same batch).
Result<edit::EditOutcome> release_move(edit::EditSession &s, const std::string &piece, double dx) {
    edit::Move m;
    m.edges = {piece};
    m.strand = false;
    m.dx = dx;
    edit::Batch b;
    b.name = "Move";
    b.commands.emplace_back(m);
    return s.apply(edit::EditCommand(std::move(b)));
}

// The session's part of a hand's drag let go on the club plans (args as
// BM_ClubSessionMove's; copies 0 the plan a club made): the same plain
// straight moved by 1 mm, back and forth.
void BM_ClubSessionDragRelease(benchmark::State &state) {
    const int copies = cv::bench_once::club_copies(static_cast<int>(state.range(0)));
    if (copies == 0)
        if (const std::string missing = test::club_made_missing(); !missing.empty())
            return cv::bench_once::skip_unavailable(state, missing);
    edit::EditSession s(tracklib::Library::global(), session_plan(copies, state.range(1) != 0), std::nullopt,
                        edit::Extensions::make());
    const std::string piece = middle_straight(copies);
    double dx = 1;
    for (auto _ : state) {
        dx = -dx;
        auto r = release_move(s, piece, dx);
        if (!r.ok())
            return state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ClubSessionDragRelease)
    ->Args({test::kClubCopies10k, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same release as the first edit of a session just opened, as a
// user's first drag after File → Open is (args as above): each iteration
// opens a session of the plan untimed, prepared for edits as the editor's
// read prepares it, and times its first release.
void BM_ClubSessionFirstDragRelease(benchmark::State &state) {
    const int copies = cv::bench_once::club_copies(static_cast<int>(state.range(0)));
    if (copies == 0)
        if (const std::string missing = test::club_made_missing(); !missing.empty())
            return cv::bench_once::skip_unavailable(state, missing);
    const Layout plan = session_plan(copies, state.range(1) != 0);
    const std::string piece = middle_straight(copies);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<edit::EditSession>(tracklib::Library::global(), plan, std::nullopt,
                                                     edit::Extensions::make());
        s->prepare_edits();
        state.ResumeTiming();
        auto r = release_move(*s, piece, 1);
        if (!r.ok())
            return state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClubSessionFirstDragRelease)
    ->Args({test::kClubCopies10k, 1})
    ->Args({0, 1})
    ->Iterations(cv::bench_once::iterations(20))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The session's part of a client's move on a plan of many open ends (as
// loose_plan_bench's editor takes it): the small club plan with scenery
// beside 10,000 loose straights, each a piece of its own with an open end
// at both ends; one loose piece in the middle moved by 1 mm, back and
// forth, with the reply whose problems the check worker adds later.
//   Release, this machine, before and after taken in turn: load 12-26:
//   before 26.9, 24.0 ms; after 8.9, 13.9 ms. load 33: before 20.1, 14.2,
//   21.9 ms; after 7.3, 10.9, 8.7 ms. Before, the move was half of it:
//   tidying the nodes 24 % (every track end sorted again, the node ids
//   hashed twice), the frame's open ends before and after put in a hashed
//   set of strings and looked up 22 %, the joints of the moved piece found
//   by numbering every node of the plan 3.5 %. After, of the samples: the
//   reply 35 % (its open ends 24 %), tidying 18 % (hashing every edge's
//   end ids, the one pass left), the step's snapshot 14 %, the frame's
//   other passes over the plan (part numbers for the terrain, open ends
//   listed twice, the id lists) 13 %.
void BM_LooseSessionMove(benchmark::State &state) {
    Layout l = test::club_plan({test::kClubCopies2k, true});
    constexpr int kLoose = 10'000;
    test::add_loose_straights(l, kLoose, {0, -4000}, 150, -60, l.edges.size() + 1);
    edit::EditSession s(tracklib::Library::global(), std::move(l), std::nullopt, edit::Extensions::make());
    move_back_and_forth(state, s, "L" + std::to_string(kLoose / 2 + 50) + ".1");
}
BENCHMARK(BM_LooseSessionMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchOf100Frames(benchmark::State &state) {
    const auto &lib = tracklib::Library::global();
    Layout base = big_plan();
    for (auto _ : state) {
        state.PauseTiming();
        Layout l = base;
        state.ResumeTiming();
        for (std::size_t k = 0; k < 100; ++k) {
            auto r = edit::apply_frame(l, lib, edit::Guard::guarded, raise_edge(k * 101));
            benchmark::DoNotOptimize(r);
        }
    }
}
BENCHMARK(BM_BatchOf100Frames)->Unit(benchmark::kMillisecond);

// The same through the batch command itself: 100 pin commands of one edge each.
void BM_BatchCommandOf100(benchmark::State &state) {
    const auto &lib = tracklib::Library::global();
    const edit::Extensions ext = edit::Extensions::make();
    Layout base = big_plan();
    edit::Batch b{"Pin", {}};
    for (std::size_t k = 0; k < 100; ++k)
        b.commands.emplace_back(edit::Pin{{base.edges[k * 101].id}, true});
    const edit::EditCommand cmd(std::move(b));
    for (auto _ : state) {
        state.PauseTiming();
        Layout l = base;
        state.ResumeTiming();
        auto r = edit::apply_command(l, lib, ext, cmd);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_BatchCommandOf100)->Unit(benchmark::kMillisecond);

void BM_LockedGuard(benchmark::State &state) {
    const auto &lib = tracklib::Library::global();
    Layout l = big_plan(false);
    l.layers.push_back(Layer{"yard", "", false, true});
    for (int i = 0; i < 2000; ++i) {
        Board b = Board::rectangle("board" + std::to_string(i % 50), 600, 400);
        b.z_mm = i;
        b.layer = "yard";
        l.boards.push_back(std::move(b));
    }
    l.buildings.resize(2000);
    for (std::size_t i = 0; i < l.buildings.size(); ++i) {
        l.buildings[i].id = "b" + std::to_string(i + 1);
        l.buildings[i].layer = "yard";
    }
    std::size_t k = 0;
    for (auto _ : state) {
        auto r = edit::apply_frame(l, lib, edit::Guard::guarded, raise_edge(k++));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LockedGuard)->Unit(benchmark::kMillisecond);

void BM_Query(benchmark::State &state, const char *name) {
    const auto &lib = tracklib::Library::global();
    const edit::Extensions ext = edit::Extensions::make();
    Layout l = big_plan();
    for (auto _ : state) {
        auto r = edit::query(l, TrainsFile{}, lib, ext, name, json::Value(nullptr));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK_CAPTURE(BM_Query, plan, "plan")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, problems, "problems")->Unit(benchmark::kMillisecond);

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Bytes the session holds after 200 one-edge changes and sculpt patches,
// as a multiple of one layout.
void BM_HistoryMemory(benchmark::State &state) {
    const auto &lib = tracklib::Library::global();
    for (auto _ : state) {
        std::size_t before = heap_in_use();
        std::optional<Layout> one = big_plan();
        std::size_t layout_bytes = heap_in_use() - before;
        before = heap_in_use();
        auto s = std::make_unique<edit::EditSession>(lib, std::move(*one));
        one.reset();
        for (std::size_t k = 0; k < 200; ++k) {
            auto r = edit::apply_operation(*s, edit::Guard::guarded, k % 2 ? sculpt_patch(k) : raise_edge(k * 53));
            benchmark::DoNotOptimize(r);
        }
        std::size_t held = heap_in_use() - before;
        state.counters["layouts_held"] = static_cast<double>(held) / static_cast<double>(layout_bytes);
        state.counters["layout_MB"] = static_cast<double>(layout_bytes) / 1e6;
    }
}
BENCHMARK(BM_HistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The heap an undo step of a client's one-piece move holds: the piece
// moved by 1 mm to and fro (as BM_ClubSessionMove), the heap taken after
// ten moves and after the timed ones, fewer than the steps kept;
// `step_kB` a move. Args: the club plan's copies with scenery (0: the
// plan a club made, cv/testing/club_made.hpp).
void BM_ClubStepMemory(benchmark::State &state) {
    const int copies = cv::bench_once::club_copies(static_cast<int>(state.range(0)));
    if (copies == 0)
        if (const std::string missing = test::club_made_missing(); !missing.empty())
            return cv::bench_once::skip_unavailable(state, missing);
    std::string piece = test::kClubMadePiece;
    Layout plan;
    if (copies == 0) {
        const test::TempDir dir("cv-step-bench");
        auto read = load_layout_file(test::unzip_club_made(dir.path()));
        if (!read.ok())
            return state.SkipWithError(read.error().c_str());
        plan = std::move(*read);
    } else {
        plan = test::club_plan({copies, true});
        piece = "p" + std::to_string(copies / 2 * test::kClubPiecesPerCopy + 116);
    }
    edit::EditSession s(tracklib::Library::global(), std::move(plan), std::nullopt, edit::Extensions::make());
    edit::Move m;
    m.edges = {piece};
    m.strand = false;
    m.dx = 1;
    auto move = [&] {
        m.dx = -m.dx;
        auto r = s.apply(edit::EditCommand(m));
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        return r.ok();
    };
    for (int i = 0; i < 10; ++i)
        if (!move())
            return;
    const std::size_t before = heap_in_use();
    for (auto _ : state)
        if (!move())
            return;
    state.counters["step_kB"] =
        (double(heap_in_use()) - double(before)) / static_cast<double>(state.iterations()) / 1e3;
}
BENCHMARK(BM_ClubStepMemory)
    ->Arg(test::kClubCopies10k)
    ->Arg(0)
    ->Iterations(cv::bench_once::iterations(150))
    ->Unit(benchmark::kMillisecond);

// The session's own part of a client's delete and its undo, as the editor
// runs them on the window's thread before the checks start: a session
// prepared as the editor's read prepares it, a plain straight of the middle
// board deleted (`undo` 0 times the delete) and undone with the editor's
// carry of the layer flags (1 times the undo), on the club-made plan (plan 0)
// and the flex-rich module plan (-1).
void BM_SessionDeleteUndo(benchmark::State &state) {
    const bool club = state.range(0) == 0;
    if (club)
        if (const std::string missing = test::club_made_missing(); !missing.empty())
            return cv::bench_once::skip_unavailable(state, missing);
    edit::EditSession s(tracklib::Library::global(),
                        club ? session_plan(0, true) : test::flex_yard_plan(), std::nullopt,
                        edit::Extensions::make());
    s.prepare_edits();
    edit::Delete del;
    del.edges = {club ? std::string(test::kClubMadePiece) : test::flex_yard_straight(test::kFlexYardModules / 2)};
    const edit::EditCommand command(del);
    const bool timed_undo = state.range(1) != 0;
    const auto carry = [](const Layout &now, Layout &restored) {
        for (Layer &r : restored.layers)
            for (const Layer &n : now.layers)
                if (r.level() == n.level()) {
                    r.hidden = n.hidden;
                    r.locked = n.locked;
                }
    };
    for (auto _ : state) {
        if (timed_undo)
            state.PauseTiming();
        auto r = s.apply(command);
        if (!r.ok())
            return state.SkipWithError(r.error().c_str());
        if (timed_undo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        if (!s.undo(carry).ok())
            return state.SkipWithError("no undo");
        if (!timed_undo)
            state.ResumeTiming();
    }
}
BENCHMARK(BM_SessionDeleteUndo)
    ->ArgNames({"plan", "undo"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({-1, 0})
    ->Args({-1, 1})
    ->Iterations(cv::bench_once::iterations(40))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a reply lists of the plan's open ends and pieces, brought up to
// date after a client's delete of one plain straight (arg 0) or after its
// undo (arg 1) on the flex-rich module plan: both edits change the track's
// list, so the ends are found again and the pieces counted. The other
// edit's report is not timed.
void BM_FlexYardOpenEndsAfterDelete(benchmark::State &state) {
    Layout l = test::flex_yard_plan();
    const auto &lib = tracklib::Library::global();
    const edit::Extensions x = edit::Extensions::make();
    const bool timed_undo = state.range(0) != 0;
    edit::Delete del;
    del.edges = {test::flex_yard_straight(test::kFlexYardModules / 2)};
    const Layout before = l;
    Layout after = l;
    if (!edit::apply_command(after, lib, x, edit::EditCommand(del)).ok())
        return state.SkipWithError("the delete failed");
    edit::detail::OpenEndList list;
    benchmark::DoNotOptimize(list.report(before, {}));
    for (auto _ : state) {
        if (timed_undo) {
            state.PauseTiming();
            benchmark::DoNotOptimize(list.report(after, {}));
            state.ResumeTiming();
            benchmark::DoNotOptimize(list.report(before, {}));
        } else {
            benchmark::DoNotOptimize(list.report(after, {}));
            state.PauseTiming();
            benchmark::DoNotOptimize(list.report(before, {}));
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_FlexYardOpenEndsAfterDelete)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(cv::bench_once::iterations(20))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The gap marks' search brought up to date after a client's delete of one
// plain straight (undo 0) or after its undo (undo 1), on the club-made plan
// (plan 0) or the flex-rich module plan (plan 1), as the window's gap marks
// follow the plan: both edits change a run of the track's lists. The other
// edit's update is not timed.
void BM_GapsAfterDelete(benchmark::State &state) {
    Layout l;
    std::string piece;
    const test::TempDir dir("cv-gaps-bench");
    if (state.range(0) == 0) {
        auto read = load_layout_file(test::unzip_club_made(dir.path()));
        if (!read.ok())
            return state.SkipWithError(read.error().c_str());
        l = std::move(*read);
        piece = test::kClubMadePiece;
    } else {
        l = test::flex_yard_plan();
        piece = test::flex_yard_straight(test::kFlexYardModules / 2);
    }
    const bool timed_undo = state.range(1) != 0;
    edit::Delete del;
    del.edges = {piece};
    const Layout before = l;
    Layout after = l;
    if (!edit::apply_command(after, tracklib::Library::global(), edit::Extensions::make(), edit::EditCommand(del))
             .ok())
        return state.SkipWithError("the delete failed");
    GapTracker gaps;
    benchmark::DoNotOptimize(gaps.update(before));
    for (auto _ : state) {
        if (timed_undo) {
            state.PauseTiming();
            benchmark::DoNotOptimize(gaps.update(after));
            state.ResumeTiming();
            benchmark::DoNotOptimize(gaps.update(before));
        } else {
            benchmark::DoNotOptimize(gaps.update(after));
            state.PauseTiming();
            benchmark::DoNotOptimize(gaps.update(before));
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_GapsAfterDelete)
    ->ArgNames({"plan", "undo"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(cv::bench_once::iterations(20))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"edit with report: 4x size / base size", "BM_ApplyWithReport_x4", "BM_ApplyWithReport", 6.0},
            {"edit with report: base size / quarter size", "BM_ApplyWithReport", "BM_ApplyWithReport_quarter",
             6.0},
        });
}
