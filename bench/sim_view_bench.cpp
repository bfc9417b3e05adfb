// The layout view document is built for every "geometry" query on the
// server's poll thread, the track and the ground kept while the layout stays
// the same: on 3000 edges and 300 turnouts it should take under 12 ms, with
// a 150 × 150 ground and 5000 trees under 40 ms.
//
// Each also runs at a quarter and at four times its size (edges, turnouts,
// sections, ballast changes, ground area and trees alike): the ratio of the
// times should stay at or below 6, as for the other simulator benchmarks.

#include <benchmark/benchmark.h>

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "cv/sim/layout_view.hpp"
#include "cv/sim/lib.hpp"
#include "cv/testing/club_plan.hpp"
#include "first_document.hpp"
#include "once.hpp"
#include "ratios.hpp"
#include "turnout_line.hpp"

namespace {

// At the base size (`quarters` = 4) a main line of 2700 edges of 100 mm,
// every other one an arc, with a turnout at every ninth node onto a polyline
// stub of the same piece (3000 edges, 300 turnouts), a section on every
// tenth main edge and a change of ballast every 50 edges, so some edges are
// sampled finely. Other sizes scale the line and its turnouts and sections.
cv::Layout view_layout(int quarters) {
    const int main = 675 * quarters;
    return bench::turnout_line({.main = main, .turnouts = 75 * quarters, .turnout_every = 9,
                                .arcs = true, .polyline_stubs = true, .ports = false,
                                .sections = main / 10, .section_every = 10, .section_offset = 5,
                                .blocks = false, .ballast_every = 50});
}

// One document per iteration, each built from the simulator.
void time_documents(benchmark::State &state, cv::Layout layout) {
    auto sim = cv::sim::Sim::create(std::move(layout), cv::sim::SimConfig{});
    if (!sim.ok()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    // The first document builds what is kept while the layout stays the
    // same (the ground); the loop times the documents a polling viewer gets.
    benchmark::DoNotOptimize(cv::sim::view::layout_json(*sim));
    for (auto _ : state) {
        cv::json::Value doc = cv::sim::view::layout_json(*sim);
        benchmark::DoNotOptimize(doc);
    }
}

// The first document of a simulator after an edit, which also writes the
// track that the later ones share: what a viewer waits for after each edit
// of the plan. The edit nudges one edge of the main line by 0.5 mm; the
// simulator of the edited plan is built after the one before, whose first
// document was written, and takes over the elements of the edges that read
// the same. `Uncarried` builds it without the one before: every edge is
// written anew, as a first document of a plan just opened.
cv::Layout nudged(cv::Layout l) {
    cv::Edge &e = l.edges[l.edges.size() / 2];
    std::visit([](auto &g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, cv::Straight>) {
            g.from.y += 0.5;
            g.to.y += 0.5;
        } else if constexpr (std::is_same_v<G, cv::Arc>) {
            g.centre.y += 0.5;
        } else {
            for (cv::Vec2 &p : g.points)
                p.y += 0.5;
        }
    }, e.geometry);
    return l;
}

void time_first_after_edit(benchmark::State &state, bool carried) {
    const cv::Layout before = view_layout(4);
    auto was = cv::sim::Sim::create(before, cv::sim::SimConfig{});
    if (!was.ok()) {
        state.SkipWithError(was.error().c_str());
        return;
    }
    benchmark::DoNotOptimize(cv::sim::view::layout_json(*was));
    auto sim = cv::sim::Sim::create(nudged(before), cv::sim::SimConfig{}, carried ? &*was : nullptr);
    if (!sim.ok()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    cv::bench::time_first_documents(state, *sim);
}
void BM_LayoutJsonFirst(benchmark::State &state) { time_first_after_edit(state, true); }
void BM_LayoutJsonFirstUncarried(benchmark::State &state) { time_first_after_edit(state, false); }
//   before (Release, load 8-13 on 15 cores, medians of three, two runs):
//   BM_LayoutJsonFirst 11.1-11.7 ms, uncarried 16.4-26.6 ms; the lookups
//   96 % of a carried document: the track written anew 36 % (edges with
//   colour blends, hash maps of the ids), supports_json 10 % (the track's
//   runs walked for a plan without a support kit), the node colour blends
//   18 %.
//   after (same runs, beside the build before): 6.35-7.41 ms, uncarried
//   17.0-18.9 ms: the supports walk the runs only when some edge has a
//   kit, and the turnouts count the edges of one id only when the index
//   shows that two share one.
//   later (Release, load 19-23, interleaved with the build before, three
//   runs): 3.6-5.4 ms (6.5-10.9 before): the node colours by node index,
//   the kept elements looked up in order and compared in place (see the
//   club plan's notes below).
BENCHMARK(BM_LayoutJsonFirstUncarried)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJsonFirst)->Unit(benchmark::kMillisecond);

// The same first document on the club plans (cv/testing/club_plan.hpp) of
// 1,947 pieces (11 copies) and 10,089 pieces (57 copies), with their boards,
// hills, ponds, forests and roads: what a viewer waits for after an edit of
// a plan like a user's.
//   before (Release, this machine): 11 copies 34,884 ms; 57 copies over
//   7 min (the untimed first document and the timed one did not finish
//   within 20 min)
//   after (Release, this machine at load 11-20 on 15 cores, seven other
//   builds beside it; medians of two runs of 4 s): 11 copies 17-20 ms,
//   57 copies 128-137 ms (108 ms in a quieter minute): 5.2 times the
//   edges, 6.4-7.4 times the time (same documents byte for byte: 1, 2 and
//   11 copies compared with the ones written before)
//   profile before (11 copies): sincos 41 %, sample_points<Arc> 21 %, hypot
//   20 %, project 10 %: the track's arcs sampled and projected for the
//   ground the document carries, anew for the fresh simulator; the ground's
//   own build (propagate_envelope, fill_free_ground) under 3 %. All of it
//   was the level crossings: every road sample projected onto every open
//   edge (road_level_crossings 89 %).
//   What changed: the crossings ask only the open edges whose box comes
//   within the roadbed of the sample (`EdgeGrid`, built once for all
//   roads, with each edge's 2 mm samples); the roads share one set of
//   track samples and guide poses, each road taking the track samples
//   across its own width, and ask only the waters whose box meets theirs;
//   the "terrain" value (heights and mesh) is made once per shared ground
//   instead of per document (it was 30 % of the 57-copy document once the
//   crossings were fast).
//   profile after (57 copies, the timed documents): the roads 29 %
//   (terrain_road_json 9 %, the track samples for all roads 7 %, the open
//   edges' grid), the track written anew 17 % (ViewLookups: edges,
//   sections, blocks, turnouts), forest_trees 4 %; the bridge piers no
//   longer sample the track when no road has a bridge.
//   after (Release, load 8-13 on 15 cores, medians of three; the 57-copy
//   row swings 89-151 ms with the load): 11 copies 15.5-21.6 ms (18.8-22.5
//   before), 57 copies 89-100 ms (90-110). The growth, 5.2 times the
//   edges and about 6 times the time, is the track's lookups: per
//   document the roads grow 5.0 times (linear), the lookups 6.2 times
//   (their id maps of 11,058 edges, the turnouts' keys and the blocks'
//   stretches, hash tables that outgrow the cache), the scenery 5.8 times.
//   The supports walked every run of the track for plans without a kit
//   (10 % of the lookups at 57 copies); no longer.
//   profile before (57 copies, the documents alone, perf): the lookups 27 %
//   of a document: in them the kept elements' id tables (hash maps of
//   string views) 21 %, the node colour blends (three hash maps of every
//   node id, built per document, and four lookups an edge) 28 %, the
//   turnouts' and sections' keys copied only to be compared 8 %, the
//   nodes of each edge looked up again for the fitting 7 %.
//   What changed: the colours held for the nodes are kept by node index
//   and read through the index's nodes of each edge, each edge's bed found
//   once; the kept elements are looked up in order (the one after the last
//   found, then a compact id table), compared with the records in place,
//   and the edges by id for the turnouts built only when one is written
//   anew; the fitting reads the index's nodes of each edge.
//   after (Release, load 19-23 on 15 cores, interleaved with the build
//   before, three runs of 2 s): 11 copies 18.2-20.4 ms (18.9-21.7 before),
//   57 copies 88-99 ms (103-145): 4.6-4.9 times the 11-copy time for 5.2
//   times the edges (5.5-6.7 before). The lookups are 13 % of a 57-copy
//   document (27 % before; 13 ms of it against 43 ms); the roads 71 %,
//   the scenery 12 %. Documents of 1, 2, 11 and 57 copies, first, copied
//   and after an edit, the same byte for byte.
void BM_LayoutJsonFirstClub(benchmark::State &state) {
    auto sim = cv::sim::Sim::create(cv::test::club_plan({cv::bench_once::club_copies(static_cast<int>(state.range(0))), true}),
                                    cv::sim::SimConfig{});
    if (!sim.ok()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    benchmark::DoNotOptimize(cv::sim::view::layout_json(*sim));
    cv::bench::time_first_documents(state, *sim);
    state.counters["edges"] = double(sim->layout.edges.size());
}
BENCHMARK(BM_LayoutJsonFirstClub)
    ->Arg(cv::test::kClubCopies2k)
    ->Arg(cv::test::kClubCopies10k)
    ->Unit(benchmark::kMillisecond);

void BM_LayoutJson_quarter(benchmark::State &state) { time_documents(state, view_layout(1)); }
void BM_LayoutJson(benchmark::State &state) { time_documents(state, view_layout(4)); }
void BM_LayoutJson_x4(benchmark::State &state) { time_documents(state, view_layout(16)); }
BENCHMARK(BM_LayoutJson_quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJson_x4)->Unit(benchmark::kMillisecond);

// The same track beside a square board with a ground grid of 10 mm cells and
// trees 21 mm apart on it: at the base size 1.5 m square (150 × 150 cells)
// with 5000 trees; the side halves or doubles, so the area and the trees
// scale with the track.
cv::Layout view_layout_with_ground(int quarters) {
    cv::Layout l = view_layout(quarters);
    const double side = quarters == 1 ? 750 : quarters == 4 ? 1500 : 3000;
    const int per_row = static_cast<int>(side / 1500 * 70);
    cv::Board b;
    b.name = "ground";
    b.outline = {{0, 1000}, {side, 1000}, {side, 1000 + side}, {0, 1000 + side}};
    l.boards.push_back(b);
    cv::Terrain t;
    t.cell_mm = 10;
    for (int k = 0; k < 1250 * quarters; ++k)
        t.trees.push_back({{15.0 + 21.0 * (k % per_row), 1015.0 + 21.0 * (k / per_row)},
                           cv::TreeKind::spruce, 80});
    t.points.push_back({side / 2, 1000 + side / 2, 40});
    l.terrain = std::move(t);
    return l;
}

void BM_LayoutJsonWithGround_quarter(benchmark::State &state) {
    time_documents(state, view_layout_with_ground(1));
}
void BM_LayoutJsonWithGround(benchmark::State &state) { time_documents(state, view_layout_with_ground(4)); }
void BM_LayoutJsonWithGround_x4(benchmark::State &state) {
    time_documents(state, view_layout_with_ground(16));
}
BENCHMARK(BM_LayoutJsonWithGround_quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJsonWithGround)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutJsonWithGround_x4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"layout view: 4x size / base size", "BM_LayoutJson_x4", "BM_LayoutJson", 6.0},
            {"layout view: base size / quarter size", "BM_LayoutJson", "BM_LayoutJson_quarter",
             6.0},
            {"view with ground: 4x size / base size", "BM_LayoutJsonWithGround_x4",
             "BM_LayoutJsonWithGround", 6.0},
            {"view with ground: base size / quarter size", "BM_LayoutJsonWithGround",
             "BM_LayoutJsonWithGround_quarter", 6.0},
        });
}
