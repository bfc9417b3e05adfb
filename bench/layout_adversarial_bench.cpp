// Every consumer of a loaded layout on the shapes a hostile or damaged file
// can take (many ends at one point, many edges between two nodes, very long
// edges, huge and tiny scales), each beside a realistic layout of its size.
// The aim: under 100 ms up to 100,000 edges, under 5 s for a 50 MB file.

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "cv/layout/cable_car.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/check.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/gap_tracker.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/reach.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/sections.hpp"
#include "cv/layout/turnout_rails.hpp"
#include "cv/testing/track.hpp"
#include "once.hpp"

namespace {

using cv::Edge;
using cv::Layout;
using cv::Vec2;

using cv::test::straight;

std::string num(std::size_t i) { return std::to_string(i); }

// A shape's count of edges, ends, boards or positions; run once in the test
// command (bench/once.hpp), a tenth of it: the run finds a row that aborts,
// and under the sanitizers making and checking the shapes of 100,000 edges
// outlasted the run's limit.
std::size_t sized(std::size_t n) { return cv::bench_once::once() ? n / 10 : n; }
// A tunnel's length, a hundredth of it run once: its samples, one each 50 mm,
// are its cost.
double sized_mm(double mm) { return cv::bench_once::once() ? mm / 100 : mm; }

// `runs` separate straights of `length` mm, `apart` mm side by side.
Layout parallel_straights(std::size_t runs, double length, double apart, bool catenary) {
    // The ids follow the index, and other shapes build on that: many_positions hangs its turnout
    // on "a0", and section_over_gaps cuts "e0". Both ends of a run are listed as open, so 5000
    // runs give 10,000 open ends.
    Layout l;
    for (std::size_t i = 0; i < runs; ++i) {
        double y = apart * static_cast<double>(i);
        l.nodes.push_back({"a" + num(i), {0, y, 0}});
        l.nodes.push_back({"b" + num(i), {length, y, 0}});
        l.edges.push_back(straight("e" + num(i), "a" + num(i), "b" + num(i), {0, y}, {length, y}));
        l.edges.back().catenary = catenary;
        l.track_ends.push_back({"a" + num(i), false});
        l.track_ends.push_back({"b" + num(i), false});
    }
    return l;
}

// A loop of `n` 100 mm straights around a square: the realistic shape.
Layout chain(std::size_t n, bool catenary) {
    // Nodes lie in rows of 1000, 100 mm apart, with 200 mm between rows. Node 999 is at (99900, 0)
    // and node 1000 at (0, 200), so the edge between them runs back across the whole row.
    Layout l;
    for (std::size_t i = 0; i < n; ++i) {
        double x = 100.0 * static_cast<double>(i % 1000), y = 200.0 * static_cast<double>(i / 1000);
        l.nodes.push_back({"n" + num(i), {x, y, 0}});
    }
    // n edges need n + 1 nodes. When n is a multiple of 1000 this last node lies at the origin, on
    // top of n0; a count of 300, as in a single run, puts it at (30000, 0).
    l.nodes.push_back({"n" + num(n), {100.0 * static_cast<double>(n % 1000), 0, 0}});
    for (std::size_t i = 0; i < n; ++i) {
        // The references hold through the loop body because only l.edges grows here; pushing a
        // node in this loop could move the nodes and leave a and b dangling.
        const auto &a = l.nodes[i].pos, &b = l.nodes[i + 1].pos;
        l.edges.push_back(straight("e" + num(i), l.nodes[i].id, l.nodes[i + 1].id, {a.x, a.y},
                                   {b.x, b.y}));
        l.edges.back().catenary = catenary;
    }
    // The first and last nodes keep different ids even where they share a point, so by its ids the
    // chain is open and has two ends.
    l.track_ends = {{"n0", false}, {"n" + num(n), false}};
    return l;
}

// `n` edges all meeting at one node: a star.
Layout star(std::size_t n) {
    Layout l;
    l.nodes.push_back({"hub", {0, 0, 0}});
    for (std::size_t i = 0; i < n; ++i) {
        // The ends are spread evenly on a circle of 1000 mm: with n = 4 they stand at 0, 90, 180
        // and 270 degrees. Both counts are turned into doubles first, since a whole-number
        // division would give 0 for each i.
        double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        Vec2 far{1000 * std::cos(t), 1000 * std::sin(t)};
        l.nodes.push_back({"r" + num(i), {far.x, far.y, 0}});
        l.edges.push_back(straight("e" + num(i), "hub", "r" + num(i), {0, 0}, far));
        l.edges.back().catenary = true;
        l.edges.back().tunnel = true;
        // Only the outer nodes are listed as open ends; the hub, where the edges meet, is not.
        l.track_ends.push_back({"r" + num(i), false});
    }
    return l;
}

// `n` edges between the same two nodes.
Layout bundle(std::size_t n) {
    // The edges differ in nothing but their ids: the same nodes, the same line and the same
    // length. Code that tells edges apart by their nodes or their position cannot do so here.
    Layout l;
    l.nodes = {{"a", {0, 0, 0}}, {"b", {1000, 0, 0}}};
    for (std::size_t i = 0; i < n; ++i) {
        l.edges.push_back(straight("e" + num(i), "a", "b", {0, 0}, {1000, 0}));
        l.edges.back().catenary = true;
    }
    return l;
}

// The layout is made before the loop, so building it is not in the time. Each iteration gets the
// same const layout; a function that changes its layout needs a benchmark of its own, as in repair
// and split below.
void run(benchmark::State &state, const std::function<Layout()> &make,
         const std::function<void(const Layout &)> &f) {
    const Layout l = make();
    for (auto _ : state)
        f(l);
}

// `make` is pasted into a lambda and so evaluated when the benchmark runs, not when it is
// registered; sized() therefore asks once() only then. `body` sees the layout under the name `l`.
// A comma in an argument must stand inside round brackets, or the preprocessor splits the argument
// there.
#define CV_BENCH_SHAPE(name, make, body)                                                           \
    void name(benchmark::State &state) {                                                          \
        run(state, [] { return make; }, [](const Layout &l) { body; });                          \
    }                                                                                              \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)

// Catenary.
CV_BENCH_SHAPE(CatenaryRealistic300Runs, chain(sized(3000), true),
               benchmark::DoNotOptimize(cv::catenary_masts(l)));
// One edge, so sized() has nothing to cut: the load is in the length, a million kilometres. Work
// that grew with the length instead of the number of edges would show here.
CV_BENCH_SHAPE(CatenaryOneStraightOf1e12mm, parallel_straights(1, 1e12, 0, true),
               benchmark::DoNotOptimize(cv::catenary_masts(l)));
// The lambda is called on the spot, because the macro wants an expression that yields a layout and
// the scale has to be set after the straight is made. 1e300 is a finite double, but its square
// overflows to infinity.
CV_BENCH_SHAPE(CatenaryScale1e300, [] {
    Layout l = parallel_straights(1, 300, 0, true);
    l.settings.scale = 1e300;
    return l;
}(), benchmark::DoNotOptimize(cv::catenary_masts(l)));
CV_BENCH_SHAPE(CatenaryScale500, [] {
    Layout l = parallel_straights(1, 100000, 0, true);
    l.settings.scale = 500;
    return l;
}(), benchmark::DoNotOptimize(cv::catenary_masts(l)));
// Ten edges of 10 km each, 50 mm apart: few edges, but long ones lying close together over their
// whole length.
CV_BENCH_SHAPE(CatenaryTenParallel10kmStraights, parallel_straights(10, 1e7, 50, true),
               benchmark::DoNotOptimize(cv::catenary_masts(l)));
CV_BENCH_SHAPE(CatenaryNoneOn100000Edges, chain(sized(100000), false),
               benchmark::DoNotOptimize(cv::catenary_masts(l)));
CV_BENCH_SHAPE(CatenaryOn100000Edges, chain(sized(100000), true),
               benchmark::DoNotOptimize(cv::catenary_masts(l)));
CV_BENCH_SHAPE(CatenaryStarOf100000, star(sized(100000)),
               benchmark::DoNotOptimize(cv::catenary_masts(l)));
CV_BENCH_SHAPE(CatenaryBundleOf100000, bundle(sized(100000)),
               benchmark::DoNotOptimize(cv::catenary_masts(l)));

// Duplicate node ids, as loading repairs them.
Layout duplicated_pairs(std::size_t pairs) {
    // Two nodes 500 mm apart share each id "d…". The edge stops at y = 501, so it is 1 mm from the
    // second copy and 501 mm from the first: the id leaves open which is meant, the position does
    // not.
    Layout l;
    for (std::size_t i = 0; i < pairs; ++i) {
        double x = 10.0 * static_cast<double>(i);
        l.nodes.push_back({"d" + num(i), {x, 0, 0}});
        l.nodes.push_back({"d" + num(i), {x, 500, 0}});
        l.nodes.push_back({"o" + num(i), {x, 1000, 0}});
        l.edges.push_back(straight("e" + num(i), "o" + num(i), "d" + num(i), {x, 1000}, {x, 501}));
    }
    return l;
}

Layout one_id_many_times(std::size_t n) {
    // All n copies of "J" stand 1 mm apart in a row, and each edge stops 1 mm above its own copy,
    // the next being about 1.41 mm away. Holding each of 50,000 ends against each of 50,000 copies
    // would take 2.5 billion comparisons.
    Layout l;
    for (std::size_t i = 0; i < n; ++i) {
        double x = static_cast<double>(i);
        l.nodes.push_back({"J", {x, 0, 0}});
        l.nodes.push_back({"o" + num(i), {x, 100, 0}});
        l.edges.push_back(straight("e" + num(i), "o" + num(i), "J", {x, 100}, {x, 1}));
    }
    return l;
}

void repair(benchmark::State &state, Layout (*make)(std::size_t), std::size_t n) {
    const Layout original = make(n);
    for (auto _ : state) {
        state.PauseTiming();
        // The repair works on the layout it is given, so each iteration starts from a new copy;
        // otherwise the second would meet ids already repaired. Copying is outside the time, while
        // the copy's release at the end of the body is inside it.
        Layout l = original;
        state.ResumeTiming();
        benchmark::DoNotOptimize(cv::fix_duplicate_node_ids(l));
    }
}
void BM_DuplicateIds30000Pairs(benchmark::State &state) { repair(state, duplicated_pairs, sized(30000)); }
void BM_DuplicateIdsOneIdOn50000Nodes(benchmark::State &state) {
    repair(state, one_id_many_times, sized(50000));
}
BENCHMARK(BM_DuplicateIds30000Pairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateIdsOneIdOn50000Nodes)->Unit(benchmark::kMillisecond);

// Gap finding.
// `a` open ends facing +x and `b` facing −x, all at the origin.
Layout facing_ends(std::size_t a, std::size_t b) {
    Layout l;
    for (std::size_t i = 0; i < a + b; ++i) {
        // Heading 180 puts the far node at x = −100, so the track lies to the left and its end at
        // the origin looks along +x; heading 0 gives the mirror image.
        double h = i < a ? 180 : 0;
        Vec2 far = cv::dir(h) * 100;
        l.nodes.push_back({"p" + num(i), {0, 0, 0}});
        l.nodes.push_back({"q" + num(i), {far.x, far.y, 0}});
        Edge e = straight("f" + num(i), "p" + num(i), "q" + num(i), {0, 0}, far);
        e.source.part_no = "flex";
        l.edges.push_back(e);
        // Only the ends at the origin are listed as open, not the far ones, so the layout has a +
        // b open ends.
        l.track_ends.push_back({"p" + num(i), false});
    }
    return l;
}
CV_BENCH_SHAPE(GapsRealistic10000Ends, parallel_straights(sized(5000), 1000, 50, false),
               benchmark::DoNotOptimize(cv::find_gaps(l)));
// Each of the 3000 ends on one side faces each of the 3000 on the other at distance zero, which
// makes 9 million equally near pairs. The next shape has 100 million.
CV_BENCH_SHAPE(Gaps3000Facing3000AtOnePoint, facing_ends(sized(3000), sized(3000)),
               benchmark::DoNotOptimize(cv::find_gaps(l)));
CV_BENCH_SHAPE(Gaps20000AtOnePoint, facing_ends(sized(10000), sized(10000)),
               benchmark::DoNotOptimize(cv::find_gaps(l)));
// The kept search after one end of the realistic plan above moves to and
// fro, as the editor runs it after each edit.
void BM_GapsKeptOneEndMoved10000Ends(benchmark::State &state) {
    Layout l = parallel_straights(sized(5000), 1000, 50, false);
    cv::GapTracker kept;
    (void)kept.update(l);
    double dx = 1;
    for (auto _ : state) {
        // dx changes sign before it is added, so a0 goes to x = −1, then back to 0, and so on. The
        // layout differs from the last one at each update, yet the node never drifts away over
        // many iterations.
        l.nodes[0].pos.x += (dx = -dx);
        benchmark::DoNotOptimize(kept.update(l));
    }
}
BENCHMARK(BM_GapsKeptOneEndMoved10000Ends)->Unit(benchmark::kMillisecond);

// The consistency check and the index.
Layout many_positions() {
    // One turnout carries the whole load. Its positions have different ids, and each holds one
    // colour for the single port, so the two lists match in length.
    Layout l = parallel_straights(1, 1000, 0, false);
    cv::Turnout t;
    t.id = "t";
    t.node = "a0";
    t.ports = {cv::Port{}};
    for (std::size_t i = 0; i < sized(100000); ++i)
        t.positions.push_back({"p" + num(i), 0, {cv::PortColor{}}});
    l.turnouts.push_back(t);
    return l;
}
CV_BENCH_SHAPE(CheckRealistic100000Edges, chain(sized(100000), false),
               benchmark::DoNotOptimize(cv::check::check_layout(l)));
CV_BENCH_SHAPE(CheckStarOf100000, star(sized(100000)),
               benchmark::DoNotOptimize(cv::check::check_layout(l)));
CV_BENCH_SHAPE(CheckBundleOf100000, bundle(sized(100000)),
               benchmark::DoNotOptimize(cv::check::check_layout(l)));
CV_BENCH_SHAPE(CheckTurnoutWith100000Positions, many_positions(),
               benchmark::DoNotOptimize(cv::check::check_layout(l)));
CV_BENCH_SHAPE(IndexRealistic100000Edges, chain(sized(100000), false),
               benchmark::DoNotOptimize(cv::LayoutIndex::build(l)));
CV_BENCH_SHAPE(IndexStarOf100000, star(sized(100000)),
               benchmark::DoNotOptimize(cv::LayoutIndex::build(l)));
CV_BENCH_SHAPE(IndexBundleOf100000, bundle(sized(100000)),
               benchmark::DoNotOptimize(cv::LayoutIndex::build(l)));

// Fitting edge ends and track runs.
void BM_FitEdgeEnds100000(benchmark::State &state) {
    // This does not go through run(), which hands out a const layout. The same layout serves each
    // iteration without a new copy; its edges are drawn from node to node, so their ends start out
    // in place.
    Layout l = chain(sized(100000), false);
    for (auto _ : state)
        cv::fit_edge_ends(l);
}
BENCHMARK(BM_FitEdgeEnds100000)->Unit(benchmark::kMillisecond);
CV_BENCH_SHAPE(TrackRunsRealistic100000Edges, chain(sized(100000), false),
               benchmark::DoNotOptimize(cv::grade::track_runs(l)));
CV_BENCH_SHAPE(TrackRunsStarOf100000, star(sized(100000)),
               benchmark::DoNotOptimize(cv::grade::track_runs(l)));
CV_BENCH_SHAPE(TrackRunsBundleOf100000, bundle(sized(100000)),
               benchmark::DoNotOptimize(cv::grade::track_runs(l)));
Layout table_positions() {
    // The count is taken once and used for both the bundle and the positions, so that each
    // position "p…" names an edge "e…" that exists.
    const std::size_t n = sized(20000);
    Layout l = bundle(n);
    cv::Table t;
    t.id = "tt";
    for (std::size_t i = 0; i < n; ++i)
        t.positions.push_back({"p" + num(i), "e" + num(i), std::nullopt});
    l.tables.push_back(t);
    return l;
}
CV_BENCH_SHAPE(TrackRunsTableWith20000Tracks, table_positions(),
               benchmark::DoNotOptimize(cv::grade::track_runs(l)));

// Reach: tunnel track under boards.
Layout boards_and_tunnels(std::size_t boards, std::size_t tunnels, double tunnel_length) {
    Layout l;
    for (std::size_t i = 0; i < boards; ++i) {
        // Boards of 1000 mm square lie edge to edge, 100 to a row: 1000 boards cover 100 m by 10
        // m, and board 250 has its corner at (50000, 2000).
        double x = 1000.0 * static_cast<double>(i % 100), y = 1000.0 * static_cast<double>(i / 100);
        cv::Board b;
        b.outline = {{x, y}, {x + 1000, y}, {x + 1000, y + 1000}, {x, y + 1000}};
        l.boards.push_back(b);
    }
    for (std::size_t i = 0; i < tunnels; ++i) {
        // Tunnels run along x, 1 mm apart. A thousand of them take up y = 3000 to 3999, all within
        // the fourth row of boards.
        double y = 3000 + static_cast<double>(i);
        l.edges.push_back(straight("t" + num(i), "a" + num(i), "b" + num(i), {0, y},
                                   {tunnel_length, y}));
        l.edges.back().tunnel = true;
    }
    return l;
}
CV_BENCH_SHAPE(ReachRealistic50Boards10Tunnels, boards_and_tunnels(50, 10, 3000),
               benchmark::DoNotOptimize(cv::unreachable_hidden_track(l)));
CV_BENCH_SHAPE(ReachAccessPointsRealistic, boards_and_tunnels(50, 10, 3000),
               benchmark::DoNotOptimize(cv::access_points(l)));
// At one sample each 50 mm a tunnel of 5e6 mm has 100,000 samples, and the thousand tunnels 100
// million. Run once, it is 100 tunnels of 1000 samples.
CV_BENCH_SHAPE(Reach1000Boards1000LongTunnels, boards_and_tunnels(sized(1000), sized(1000), sized_mm(5e6)),
               benchmark::DoNotOptimize(cv::unreachable_hidden_track(l)));
CV_BENCH_SHAPE(ReachAccessPoints1000Boards1000LongTunnels, boards_and_tunnels(sized(1000), sized(1000), sized_mm(5e6)),
               benchmark::DoNotOptimize(cv::access_points(l)));

// Sections split at rail gaps.
Layout section_over_gaps(std::size_t intervals, std::size_t gaps) {
    Layout l = parallel_straights(1, 1e6, 0, false);
    cv::Section s;
    s.id = "s1";
    s.by_pieces = true;
    for (std::size_t i = 0; i < intervals; ++i) {
        // The intervals join without a break: 0 to 10, 10 to 20 and so on. The gaps below sit at
        // 5, 15, 25, each in the middle of an interval and never on a border. The edge of 1e6 mm
        // has room for 100,000 intervals.
        double from = 10.0 * static_cast<double>(i);
        s.intervals.push_back({"e0", from, from + 10});
    }
    l.sections.push_back(s);
    for (std::size_t i = 0; i < gaps; ++i)
        l.gaps.push_back({"g" + num(i), "e0", 10.0 * static_cast<double>(i) + 5, cv::Rail::both});
    return l;
}
void split(benchmark::State &state, std::size_t intervals, std::size_t gaps) {
    const Layout original = section_over_gaps(intervals, gaps);
    for (auto _ : state) {
        state.PauseTiming();
        // Splitting changes the layout, so each iteration needs one whose section is still whole.
        Layout l = original;
        state.ResumeTiming();
        benchmark::DoNotOptimize(cv::split_sections_at_gaps(l));
    }
}
void BM_SplitSectionsRealistic(benchmark::State &state) { split(state, 100, 10); }
void BM_SplitSectionOf20000Intervals(benchmark::State &state) { split(state, sized(20000), sized(20000)); }
BENCHMARK(BM_SplitSectionsRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitSectionOf20000Intervals)->Unit(benchmark::kMillisecond);

// Turnout rails and cable cars.
Layout turnout_of_length(double length) {
    Layout l;
    l.nodes = {{"t", {0, 0, 0}}, {"x", {length, 0, 0}}, {"y", {length, 50, 0}}};
    l.edges.push_back(straight("s", "t", "x", {0, 0}, {length, 0}));
    // The branch rises by a fifth of the length, so it leaves at the same angle, about 11.3
    // degrees, for 200 mm as for 1e9 mm; only the size of the legs changes between the rows.
    l.edges.push_back(straight("b", "t", "y", {0, 0}, {length, length * 0.2}));
    cv::Turnout t;
    t.id = "t";
    t.node = "t";
    // Both edges start at node "t", which is why both legs name end A.
    t.legs = {cv::Leg{"straight", {"s", cv::End::A}}, cv::Leg{"branch", {"b", cv::End::A}}};
    l.turnouts.push_back(t);
    return l;
}
CV_BENCH_SHAPE(TurnoutRailsRealistic, turnout_of_length(200),
               benchmark::DoNotOptimize(cv::turnout_rail_parts(l, l.turnouts[0], 16.5)));
CV_BENCH_SHAPE(TurnoutRailsLegsOf1e9mm, turnout_of_length(1e9),
               benchmark::DoNotOptimize(cv::turnout_rail_parts(l, l.turnouts[0], 16.5)));
CV_BENCH_SHAPE(TurnoutSleepersLegsOf1e9mm, turnout_of_length(1e9),
               benchmark::DoNotOptimize(cv::turnout_sleepers(l, l.turnouts[0], 8, 6)));
// The legs are as long as in the realistic row; only the last argument shrinks, from 16.5 to 1e-9.
// Work that goes by length divided by this number would explode here.
CV_BENCH_SHAPE(TurnoutRailsTinyGauge, turnout_of_length(200),
               benchmark::DoNotOptimize(cv::turnout_rail_parts(l, l.turnouts[0], 1e-9)));

Layout cable_car(double span, std::size_t masts, double scale) {
    Layout l;
    cv::CableCar c;
    c.id = "c";
    c.stations[0].pos = {0, 0};
    c.stations[1].pos = {span, 0};
    c.masts = masts;
    c.kind = cv::CableKind::circulating;
    c.cabins = 1000;
    l.cable_cars.push_back(c);
    l.settings.scale = scale;
    return l;
}
void cable(benchmark::State &state, double span, std::size_t masts, double scale) {
    const Layout l = cable_car(span, masts, scale);
    // The ground is flat and known everywhere: the sampler returns 0 for any point and never an
    // empty optional.
    const cv::HeightSampler ground = [](double, double) { return std::optional<double>(0.0); };
    for (auto _ : state) {
        // The cabins and the clearance check both need the rope line, so it is built anew in each
        // iteration and a row's time is the sum of all three steps.
        cv::RopeLine rope = cv::cable_rope_line(l, l.cable_cars[0], ground);
        benchmark::DoNotOptimize(cv::cable_cabins_at(l, l.cable_cars[0], rope, 12.5));
        benchmark::DoNotOptimize(cv::cable_clearance_conflicts(l, rope, ground));
    }
}
void BM_CableCarRealistic(benchmark::State &state) { cable(state, 3000, 2, 87); }
void BM_CableCar1e12mmWith1000Masts(benchmark::State &state) { cable(state, 1e12, 100000, 87); }
void BM_CableCarTinyScale(benchmark::State &state) { cable(state, 1e7, 1000, 1e300); }
BENCHMARK(BM_CableCarRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CableCar1e12mmWith1000Masts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CableCarTinyScale)->Unit(benchmark::kMillisecond);

} // namespace
