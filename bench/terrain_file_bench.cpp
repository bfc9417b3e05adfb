// Reading and writing a layout whose terrain is large: a 1000 × 1000
// sculpted grid (a million heights), 5000 contour points and 500 roads. The
// editor saves on its GUI thread, so the write is what the user waits for.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "cv/layout/file/layout_file.hpp"

namespace {

// Builds one synthetic layout, a single straight track plus heavy terrain, that both benchmarks
// share. The write benchmark serialises it on each pass; the read benchmark serialises it once
// before timing, then parses that same text repeatedly. All values come from loop indices, so
// every run handles identical data.
cv::Layout terrain_layout() {
    cv::Layout l;
    l.name = "terrain";
    l.nodes = {{"n0", {0, 0, 0}}, {"n1", {1000, 0, 0}}};
    cv::Edge e;
    e.id = "e1";
    e.a = "n0";
    e.b = "n1";
    e.geometry = cv::Straight{{0, 0}, {1000, 0}};
    e.length_mm = 1000;
    l.edges.push_back(e);

    cv::Terrain t;
    cv::Sculpt s;
    s.origin = {-500, -500};
    s.cell_mm = 5;
    s.nx = 1000;
    s.ny = 1000;
    s.tenths.resize(s.nx * s.ny);
    // Heights spread over -2000 to 2000 without a random generator: cell 0 gives -2000, cell 1
    // gives 3918 - 2000 = 1918. The cast comes before the subtraction, which would otherwise wrap
    // in unsigned arithmetic.
    for (std::size_t i = 0; i < s.tenths.size(); ++i)
        s.tenths[i] = static_cast<std::int32_t>((i * 7919) % 4001) - 2000;
    t.sculpt = std::move(s);
    // 50 contours of 100 points each.
    for (int c = 0; c < 50; ++c) {
        cv::Contour k;
        k.height_mm = c * 10.0;
        for (int i = 0; i < 100; ++i) {
            // The step is about a hundredth of a full turn in radians, so point 99 stops one step
            // short of point 0.
            double a = i * 0.0628318;
            k.points.push_back({(300 + c * 20) * std::cos(a), (300 + c * 20) * std::sin(a)});
        }
        t.contours.push_back(std::move(k));
    }
    for (int r = 0; r < 500; ++r) {
        cv::Road road;
        road.width_mm = 45;
        for (int i = 0; i < 8; ++i) {
            road.points.push_back({r * 10.0 + i * 37.5, i * 12.25});
            // Points 0, 3 and 6 get heights 0, 4.5 and 9; the others stay empty, so both optional
            // states are written and read.
            road.heights.push_back(i % 3 ? std::optional<double>{}
                                         : std::optional<double>{i * 1.5});
        }
        road.bridges = {2};
        t.roads.push_back(std::move(road));
    }
    l.terrain = std::move(t);
    return l;
}

void BM_TerrainLayoutWrite(benchmark::State &state) {
    cv::Layout l = terrain_layout();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = cv::layout_to_json(l);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    // Each pass writes the same layout, so the last size stands for all of them.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TerrainLayoutWrite)->Unit(benchmark::kMillisecond);

void BM_TerrainLayoutRead(benchmark::State &state) {
    std::string text = cv::layout_to_json(terrain_layout());
    for (auto _ : state) {
        auto l = cv::layout_from_json(text);
        if (!l.ok())
            state.SkipWithError(l.error().c_str());
        benchmark::DoNotOptimize(l);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TerrainLayoutRead)->Unit(benchmark::kMillisecond);

} // namespace
