// The layout view document is rebuilt in full for every "geometry" query on
// the server's poll thread, with nothing cached: on 3000 edges and 300
// turnouts it should take under 20 ms.

#include <benchmark/benchmark.h>

#include <string>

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

void BM_LayoutJson(benchmark::State &state) {
    auto sim = cv::sim::Sim::create(view_layout(), cv::sim::SimConfig{});
    if (!sim.ok()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    for (auto _ : state) {
        cv::json::Value doc = cv::sim::view::layout_json(*sim);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_LayoutJson)->Unit(benchmark::kMillisecond);

} // namespace
