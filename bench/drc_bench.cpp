// The checks after every edit and the design-rule run on a large plan.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cv/base/check.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/blocks.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/parts.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/club_made.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/flex_yard_plan.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "once.hpp"
#include "ratios.hpp"

namespace {

// Run once in the test command (bench/once.hpp), the rows take plans of the
// same kinds at a tenth of their sizes or less: the run finds a row that
// aborts, and under the sanitizers making the 10k club plan and the
// flex-rich plan of 110 modules anew for each of some forty rows took a
// quarter of an hour.
bool once() { return cv::bench_once::once(); }
int once_sized(int n, int small) { return once() ? std::min(n, small) : n; }
int club_copies(int copies) { return once_sized(copies, 3); }
int flex_yard_modules(int modules = cv::test::kFlexYardModules) { return once_sized(modules, 3); }

// 100 rows of 100 straight edges of 200 mm, rows 60 mm apart, every fourth
// row carrying a turnout on every fourth edge (at most `turnouts` of them),
// under catenary.
cv::Layout big_plan(int rows = 100, int turnouts = 400) {
    cv::Layout l;
    l.name = "bench";
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i <= 100; ++i)
            l.nodes.push_back(cv::Node{"n" + std::to_string(row) + "_" + std::to_string(i),
                                       {i * 200.0, row * 60.0, 0}});
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i < 100; ++i) {
            cv::Edge e;
            e.id = "e" + std::to_string(row) + "_" + std::to_string(i);
            e.a = "n" + std::to_string(row) + "_" + std::to_string(i);
            e.b = "n" + std::to_string(row) + "_" + std::to_string(i + 1);
            e.geometry = cv::Straight{{i * 200.0, row * 60.0}, {(i + 1) * 200.0, row * 60.0}};
            e.length_mm = 200;
            e.catenary = true;
            e.source.part_no = "24188";
            l.edges.push_back(std::move(e));
        }
    for (int t = 0; t < turnouts && (t / 25) * 4 < rows; ++t) {
        int row = (t / 25) * 4, i = (t % 25) * 4 + 1;
        cv::Turnout tu;
        tu.id = "t" + std::to_string(t);
        tu.node = "n" + std::to_string(row) + "_" + std::to_string(i);
        tu.part_no = "24611";
        tu.legs.push_back(cv::Leg{"straight", cv::EdgeEnd{"e" + std::to_string(row) + "_" + std::to_string(i), cv::End::A}});
        l.turnouts.push_back(std::move(tu));
    }
    return l;
}

// All checks, again and again on one plan: what the editor does after
// edits that leave the track alone. The first run, which places the
// catenary the later ones keep, is not timed. Rows of 100 edges; the base
// size is 100 rows. Release, this machine at load 18-25 on 15 cores, wall,
// medians of five:
//   before: quarter 12.1 ms, base 103 ms, x4 1,257 ms (ratios 8.5 and 12.2);
//     the rows' edges carry no piece numbers, so all are one piece holding
//     every turnout, and each run's blended profile listed all of them.
//   after: quarter 4.6 ms, base 17.3 ms, x4 94 ms (fastest of five: ratios
//     4.6 and 6.0); again at load 29: 5.6, 23.6, 119 ms (4.0 and 5.0). The
//     vertical radii read profiles whose blends are made once per piece
//     met, not once per turnout.
void run_checks_on(benchmark::State &state, int rows) {
    rows = once() ? std::max(1, rows / 10) : rows;
    cv::Layout l = big_plan(rows, 4 * rows);
    cv::edit::Extensions x = cv::edit::Extensions::make();
    const auto &lib = cv::tracklib::Library::global();
    benchmark::DoNotOptimize(x.run_checks(l, lib));
    for (auto _ : state)
        benchmark::DoNotOptimize(x.run_checks(l, lib));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(l.edges.size()));
}
void BM_RunChecks_quarter(benchmark::State &state) { run_checks_on(state, 25); }
void BM_RunChecks(benchmark::State &state) { run_checks_on(state, 100); }
void BM_RunChecks_x4(benchmark::State &state) { run_checks_on(state, 400); }
BENCHMARK(BM_RunChecks_quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunChecks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunChecks_x4)->Unit(benchmark::kMillisecond);

// The plain straight of a club plan's middle copy.
std::string middle_straight(int copies) {
    return "p" + std::to_string(copies / 2 * cv::test::kClubPiecesPerCopy + 116);
}

// Moves the edge `edge` by 1 mm, back and forth, untimed, then times `run`
// on the plan moved; the checks have run once before.
template <class Run>
void after_each_move(benchmark::State &state, cv::Layout &l, std::string edge, const cv::edit::Extensions &x,
                     Run &&run) {
    const auto &lib = cv::tracklib::Library::global();
    benchmark::DoNotOptimize(x.run_checks(l, lib));
    cv::edit::Move m;
    m.edges = {std::move(edge)};
    m.strand = false;
    m.dx = 1;
    for (auto _ : state) {
        state.PauseTiming();
        m.dx = -m.dx;
        if (!cv::edit::apply_command(l, lib, x, cv::edit::EditCommand(m)).ok())
            return state.SkipWithError("the move failed");
        state.ResumeTiming();
        benchmark::DoNotOptimize(run(l, lib));
    }
}

// The check worker's run after a client's move on the club plans
// (cv/testing/club_plan.hpp; args copies, scenery): one plain straight of
// the middle copy moved by 1 mm, back and forth, which changes the track's
// shape, so every part kept from it is made anew. The move is not timed.
// Release, this machine, wall time, medians of five at load 19-22 on 15 cores:
//   before (one check after the other): 11/1 8.8 ms; 57/0 42.8-56.7 ms; 57/1 48.9-78.7 ms
//   side by side, six threads: 11/1 9.2 ms; 57/0 41.9 ms; 57/1 43.8 ms
//   At this load the
//   threads wait for cores, so the gain is less than the parts' sizes say.
//   profile before (57/0, the run): grade 33 % (grade_issues' blended
//   profiles 24 %), plan_hits 27 %, the graph check 18 %, joint play 16 %.
//   after (load 18-25, medians of five; before at that load 11/1 10.0 ms,
//   57/0 57.9 ms, 57/1 43.8 ms): 11/1 5.4 ms; 57/0 18.5 ms; 57/1 20.5 ms;
//   again at load 29: 5.5, 18.6, 20.4 ms.
//   The graph check keeps its findings while the track hangs together as
//   before (a move leaves them), the clearance check samples only the
//   edges that changed, the vertical radii read lean profiles. Each check
//   alone (BM_ClubCheckAfterMove, 57/1) before / after: clearance 21.4 /
//   6-12 ms, graph 15.7 / 1.2-2.9 ms, grade 13.3 / 11-15 ms, joints 7.4 /
//   6-9 ms. Profile after (57/1, the check threads): grade 42 % (the
//   profiles 25 %, the runs made anew 11 %), clearance 24 % (the pairs in
//   each cell), joint play 22 % (the piece systems 8 %), graph 6 %, the
//   shape compared and taken 3 %.
// Copies -1: the flex-rich module plan (cv/testing/flex_yard_plan.hpp), a
// plain straight of its middle module moved.
void BM_ClubChecksAfterMove(benchmark::State &state) {
    const bool flex_yard = state.range(0) < 0;
    const int copies = club_copies(static_cast<int>(state.range(0)));
    cv::Layout l = flex_yard ? cv::test::flex_yard_plan(flex_yard_modules())
                             : cv::test::club_plan({copies, state.range(1) != 0});
    const cv::edit::Extensions x = cv::edit::Extensions::make();
    after_each_move(state, l,
                    flex_yard ? cv::test::flex_yard_straight(flex_yard_modules() / 2) : middle_straight(copies),
                    x, [&](const cv::Layout &at, const cv::tracklib::Library &lib) { return x.run_checks(at, lib); });
}
BENCHMARK(BM_ClubChecksAfterMove)
    ->Args({-1, 1})
    ->Args({cv::test::kClubCopies2k, 1})
    ->Args({cv::test::kClubCopies10k, 0})
    ->Args({cv::test::kClubCopies10k, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The radius check alone after a move of one plain straight of the middle
// module of the flex-rich plan (cv/testing/flex_yard_plan.hpp; args: the
// modules, and 1 for a fresh registry each time, which measures every flex
// piece as every run did before its radii were kept).
void BM_FlexYardRadiusAfterMove(benchmark::State &state) {
    const int modules = flex_yard_modules(static_cast<int>(state.range(0)));
    cv::Layout l = cv::test::flex_yard_plan(modules);
    const bool fresh = state.range(1) != 0;
    const cv::edit::Extensions kept = cv::edit::Extensions::make();
    auto radius = [](const cv::edit::Extensions &x) -> const cv::edit::Check & {
        for (const auto &c : x.checks)
            if (c->id() == "radius")
                return *c;
        std::abort();
    };
    after_each_move(state, l, cv::test::flex_yard_straight(modules / 2), kept,
                    [&](const cv::Layout &at, const cv::tracklib::Library &lib) {
                        if (!fresh)
                            return radius(kept).run(at, lib);
                        state.PauseTiming();
                        const cv::edit::Extensions once = cv::edit::Extensions::make();
                        state.ResumeTiming();
                        return radius(once).run(at, lib);
                    });
}
BENCHMARK(BM_FlexYardRadiusAfterMove)
    ->Args({cv::test::kFlexYardModules, 0})
    ->Args({cv::test::kFlexYardModules, 1})
    ->Args({22, 0})
    ->Args({22, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The check worker's run after a client's move on a plan of many open ends:
// one club copy beside 10,000 loose straights of 100 mm in rows of 100,
// 50 mm apart (20,000 open ends), as loose_plan_bench lays them; one loose
// straight moved by 1 mm, back and forth, untimed. `cpu_ms` is the whole
// process's CPU per run, the checks' helper threads with it.
//   Release, this machine, the tree before and after one after the other:
//   before: 36-38 ms wall, cpu_ms 44-46 (load 13-15); 111 ms wall, cpu_ms
//   44 (load 70). The grade check profiled every run afresh (its runs made
//   anew whenever the shape changed, as it does in a move), the open ends'
//   20,000 issues were made anew, and all issues were stable-sorted by
//   moving them.
//   after: 9.2-11.5 ms wall, cpu_ms 12.8-14.1 (load 34-42); 56 ms wall,
//   cpu_ms 13.5 (load 70). The grade runs are kept while the track's links
//   and lengths stand and a run's vertical radii while its heights do; the
//   open ends' issues are kept while the same ends are open; the sort
//   orders places, and keeps its order while the issues' keys stand.
//   BM_RunChecks (no edit between runs) 161 / 11.9 ms at load 70.
//   In the editor (loose_plan_bench BM_RealClientMoveLoose/50, perf on the
//   editor, the samples of the `cv-checks` threads): before 86 ms of CPU
//   per move (load 23), after 24.5 ms (load 44-48), the worker also
//   bringing its copy of the plan up to date rather than copying it anew.
void BM_LoosePlanChecksAfterMove(benchmark::State &state) {
    cv::Layout l = cv::test::club_plan({1, true});
    const int loose = once_sized(10'000, 1'000);
    cv::test::add_loose_straights(l, loose, {0, -2000}, 150, -60, 100'000);
    const cv::edit::Extensions x = cv::edit::Extensions::make();
    double cpu_ms = 0;
    // The 51st of the middle row (of 10,000, "L5050.1").
    after_each_move(state, l, "L" + std::to_string(loose / 2 + 50) + ".1", x, [&](const cv::Layout &at, const cv::tracklib::Library &lib) {
        const double cpu0 = process_cpu_ms();
        auto issues = x.run_checks(at, lib);
        cpu_ms += process_cpu_ms() - cpu0;
        return issues;
    });
    // The checks' helper threads count too: the CPU the worker takes from
    // the editor's window thread.
    state.counters["cpu_ms"] = benchmark::Counter(cpu_ms / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LoosePlanChecksAfterMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each check alone after the move above, on the 10k club plan with its
// scenery (args: the check's place in the registry): where the run's time
// goes, the one-after-the-other cost of each.
//   The clearance check (arg 3) after track over track came in searched
//   every pair of near edges anew after each move; now the pairs the move
//   did not reach keep their measure. Release, this machine at load 44-45
//   on 15 cores, wall, medians of five, two runs each: clearance 35.8 /
//   37.1 ms before, 9.0 / 7.3 ms after (CPU 34-36 / 7-8 ms); all checks
//   after the move (BM_ClubChecksAfterMove 57/1) 56.5 / 67.9 ms before,
//   25.5 / 22.7 ms after.
// Second arg 1: on the flex-rich module plan (cv/testing/flex_yard_plan.hpp)
// instead, one plain straight of its middle module moved.
void BM_ClubCheckAfterMove(benchmark::State &state) {
    const int copies = club_copies(cv::test::kClubCopies10k);
    const bool flex_yard = state.range(1) != 0;
    cv::Layout l = flex_yard ? cv::test::flex_yard_plan(flex_yard_modules()) : cv::test::club_plan({copies, true});
    const cv::edit::Extensions x = cv::edit::Extensions::make();
    const auto c = static_cast<std::size_t>(state.range(0));
    if (c >= x.checks.size())
        return state.SkipWithError("no such check");
    const cv::edit::Check &check = *x.checks[c];
    state.SetLabel(std::string(check.id()));
    after_each_move(state, l,
                    flex_yard ? cv::test::flex_yard_straight(flex_yard_modules() / 2) : middle_straight(copies),
                    x, [&](const cv::Layout &at, const cv::tracklib::Library &lib) { return check.run(at, lib); });
}
BENCHMARK(BM_ClubCheckAfterMove)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 12, 1), {0, 1}})
    ->Iterations(cv::bench_once::iterations(20))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each check alone after a client's delete of the plain straight `piece`
// and after its undo, in turn (the plan before the delete put back, as an
// undo puts it; first arg: the check's place in the registry, -1 for the
// whole run as the check worker makes it; second: 1 to time the undo, else
// the delete). Both edits run the checks; the other one is not timed.
void check_after_delete(benchmark::State &state, cv::Layout l, const std::string &piece) {
    const cv::edit::Extensions x = cv::edit::Extensions::make();
    const bool all = state.range(0) < 0;
    const auto c = static_cast<std::size_t>(std::max<std::int64_t>(state.range(0), 0));
    if (c >= x.checks.size())
        return state.SkipWithError("no such check");
    const bool timed_undo = state.range(1) != 0;
    state.SetLabel(all ? "all" : std::string(x.checks[c]->id()));
    struct Run {
        const cv::edit::Extensions &x;
        const cv::edit::Check *check;
        std::vector<cv::Issue> run(const cv::Layout &at, const cv::tracklib::Library &lib) const {
            return check ? check->run(at, lib) : x.run_checks(at, lib);
        }
    } const check{x, all ? nullptr : x.checks[c].get()};
    const auto &lib = cv::tracklib::Library::global();
    benchmark::DoNotOptimize(check.run(l, lib));
    cv::edit::Delete del;
    del.edges = {piece};
    const cv::Layout before = l;
    for (auto _ : state) {
        state.PauseTiming();
        if (!cv::edit::apply_command(l, lib, x, cv::edit::EditCommand(del)).ok())
            return state.SkipWithError("the delete failed");
        if (timed_undo) {
            benchmark::DoNotOptimize(check.run(l, lib));
            l = before;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(check.run(l, lib));
        state.PauseTiming();
        if (!timed_undo) {
            l = before;
            benchmark::DoNotOptimize(check.run(l, lib));
        }
        state.ResumeTiming();
    }
}

// On the flex-rich module plan, a plain straight of its middle module.
void BM_FlexYardCheckAfterDelete(benchmark::State &state) {
    check_after_delete(state, cv::test::flex_yard_plan(flex_yard_modules()),
                       cv::test::flex_yard_straight(flex_yard_modules() / 2));
}
BENCHMARK(BM_FlexYardCheckAfterDelete)
    ->ArgsProduct({benchmark::CreateDenseRange(-1, 12, 1), {0, 1}})
    ->Iterations(cv::bench_once::iterations(10))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same on the plan a club made (cv/testing/club_made.hpp), a plain
// straight of its middle board deleted; skipped where the plan's files are
// not beside the checkout.
void BM_ClubMadeCheckAfterDelete(benchmark::State &state) {
    if (const std::string missing = cv::test::club_made_missing(); !missing.empty())
        return state.SkipWithError(missing.c_str());
    static const cv::Layout plan = [] {
        const cv::test::TempDir dir("cv-drc-bench");
        cv::Result<cv::Layout> l = cv::load_layout_file(cv::test::unzip_club_made(dir.path()));
        CV_CHECK(l.ok(), "the club-made plan: " + l.error());
        return std::move(*l);
    }();
    check_after_delete(state, plan, cv::test::kClubMadePiece);
}
BENCHMARK(BM_ClubMadeCheckAfterDelete)
    ->ArgsProduct({benchmark::CreateDenseRange(-1, 12, 1), {0, 1}})
    ->Iterations(cv::bench_once::iterations(10))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args 0 to 2: the shipped sets; 3: the layout's own set, whose vertical
// radius fits a height profile to every run.
void BM_DrcCheck(benchmark::State &state) {
    cv::Layout l = big_plan(once_sized(100, 10));
    const auto &lib = cv::tracklib::Library::global();
    const auto i = static_cast<std::size_t>(state.range(0));
    cv::edit::drc::RuleSet set =
        i < 3 ? cv::edit::drc::builtin_rule_sets()[i] : cv::edit::drc::home_rule_set(l);
    state.SetLabel(set.id);
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::edit::drc::check(l, lib, set, nullptr));
}
BENCHMARK(BM_DrcCheck)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Two straights on one another whose geometry runs `range(0)` m while
// their lengths say 188 mm, as a fuzzed module had them: the clearance
// check samples each every 10 mm (100,000 samples at most). Before, each
// sample of one was measured against every box of 32 segments of the
// other, so the time grew with the square of the length: at 1 km 82 s for
// the fuzz target's input; now each sample descends a hierarchy of boxes
// to those near it, and four times the length takes about four times the
// time (the ratio's aim).
void BM_LongStraightsOnOneAnother(benchmark::State &state) {
    const double mm = static_cast<double>(state.range(0)) * (once() ? 100 : 1000);
    cv::Layout l;
    for (int k = 0; k < 2; ++k) {
        const std::string id = "p" + std::to_string(k + 1);
        const cv::Vec2 a{100, 100 + 10.0 * k}, b{288.3, 100 + 10.0 * k + mm};
        l.nodes.push_back({id + ":a", {a.x, a.y, 0}});
        l.nodes.push_back({id + ":b", {b.x, b.y, 0}});
        cv::Edge &e = cv::test::add_straight(l, id, id + ":a", id + ":b", a, b);
        e.length_mm = 188.3;
        e.source.part_no = "24188";
        e.source.index = 1000001 + static_cast<std::size_t>(k);
    }
    const auto &lib = cv::tracklib::Library::global();
    // Checks of their own each time: kept ones would answer from the
    // search of the time before.
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::edit::Extensions::make().run_checks(l, lib));
}
BENCHMARK(BM_LongStraightsOnOneAnother)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ProposeBlocks(benchmark::State &state) {
    cv::Layout l = big_plan(20); // 2000 edges
    for (auto _ : state) {
        cv::Layout copy = l;
        benchmark::DoNotOptimize(cv::edit::blocks::propose(copy, cv::edit::blocks::BlockOptions{}));
    }
}
BENCHMARK(BM_ProposeBlocks)->Unit(benchmark::kMillisecond);

void BM_BillOfMaterials(benchmark::State &state) {
    cv::Layout l = big_plan(50); // 5000 edges
    const auto &lib = cv::tracklib::Library::global();
    cv::edit::Inventory inv;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cv::edit::parts::bill_of_materials(l, lib, cv::edit::PartsFilter{}, inv));
}
BENCHMARK(BM_BillOfMaterials)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"checks: 4x size / base size", "BM_RunChecks_x4", "BM_RunChecks", 6.0},
            {"checks: base size / quarter size", "BM_RunChecks", "BM_RunChecks_quarter", 6.0},
            {"long straights: 1 km / 250 m", "BM_LongStraightsOnOneAnother/1000",
             "BM_LongStraightsOnOneAnother/250", 6.0},
        });
}
