// The layout view document is rebuilt in full for every "geometry" query on
// the server's poll thread, with nothing cached: on 3000 edges and 300
// turnouts, also with a 150 × 150 ground and 5000 trees, it should take
// under 20 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "cv/sim/layout_view.hpp"
#include "cv/sim/lib.hpp"
#include "turnout_line.hpp"

namespace {

// A main line of 2700 edges of 100 mm, every other one an arc, with a
// turnout at every ninth node onto a polyline stub of the same piece
// (3000 edges, 300 turnouts), a section on every tenth main edge and a
// change of ballast every 50 edges, so some edges are sampled finely.
cv::Layout view_layout() {
    return bench::turnout_line({.main = 2700, .turnouts = 300, .turnout_every = 9, .arcs = true,
                                .polyline_stubs = true, .ports = false, .sections = 270,
                                .section_every = 10, .section_offset = 5, .blocks = false,
                                .ballast_every = 50});
}

// One document per iteration, each built in full from the simulator.
void time_documents(benchmark::State &state, cv::Layout layout) {
    auto sim = cv::sim::Sim::create(std::move(layout), cv::sim::SimConfig{});
    if (!sim.ok()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    for (auto _ : state) {
        cv::json::Value doc = cv::sim::view::layout_json(*sim);
        benchmark::DoNotOptimize(doc);
    }
}

void BM_LayoutJson(benchmark::State &state) { time_documents(state, view_layout()); }
BENCHMARK(BM_LayoutJson)->Unit(benchmark::kMillisecond);

// The same track beside a 1.5 m square board whose ground grid of 10 mm
// cells has 150 × 150 cells, with 5000 trees standing on it.
cv::Layout view_layout_with_ground() {
    cv::Layout l = view_layout();
    cv::Board b;
    b.name = "ground";
    b.outline = {{0, 1000}, {1500, 1000}, {1500, 2500}, {0, 2500}};
    l.boards.push_back(b);
    cv::Terrain t;
    t.cell_mm = 10;
    for (int k = 0; k < 5000; ++k)
        t.trees.push_back({{15.0 + 21.0 * (k % 70), 1015.0 + 21.0 * (k / 70)}, cv::TreeKind::spruce, 80});
    t.points.push_back({750, 1750, 40});
    l.terrain = std::move(t);
    return l;
}

void BM_LayoutJsonWithGround(benchmark::State &state) { time_documents(state, view_layout_with_ground()); }
BENCHMARK(BM_LayoutJsonWithGround)->Unit(benchmark::kMillisecond);

} // namespace
