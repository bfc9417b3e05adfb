// The simulator is rebuilt after every edit of the layout while clients are
// connected; on 5000 edges, 1000 turnouts, 300 sections and 150 blocks the
// build should stay well under 50 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "cv/sim/lib.hpp"
#include "turnout_line.hpp"

namespace {

// A main line of 4000 edges of 100 mm, every other one an arc, with a
// turnout at every fourth node onto a 100 mm polyline stub of the same
// piece: 5000 edges, 1000 turnouts. 300 detected sections of one edge each,
// 13 edges apart, paired into 150 blocks with 1200 mm of unsectioned track
// between their two sections.
cv::Layout big_layout() {
    return bench::turnout_line({.main = 4000, .turnouts = 1000, .arcs = true, .polyline_stubs = true,
                                .sections = 300});
}

void BM_SimCreate(benchmark::State &state) {
    const cv::Layout layout = big_layout();
    std::size_t joins = 0;
    for (auto _ : state) {
        cv::Layout copy = layout; // the owner hands over a copy of its layout
        auto sim = cv::sim::Sim::create(std::move(copy), cv::sim::SimConfig{});
        if (!sim.ok()) {
            state.SkipWithError(sim.error().c_str());
            return;
        }
        joins = 0;
        for (const auto &b : sim->blocks)
            joins += b.joins.size();
        benchmark::DoNotOptimize(joins);
    }
    state.counters["joins"] = static_cast<double>(joins);
}
BENCHMARK(BM_SimCreate)->Unit(benchmark::kMillisecond);

} // namespace
