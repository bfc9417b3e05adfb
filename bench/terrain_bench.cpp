// The ground mesh, the sculpt brushes and the track walks that the terrain
// runs whenever the 3-D view describes a layout or a brush is held. Aims:
// the mesh of 100k constrained points under 0.5 s; one raise and one
// smooth stroke on a 1000 × 1000 grid under 16 ms (one frame).

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/contour_lines.hpp"
#include "cv/layout/terrain/forest.hpp"
#include "cv/layout/terrain/ground_mesh.hpp"
#include "cv/layout/terrain/height_field.hpp"

namespace {

cv::Edge straight(std::string id, std::string a, std::string b, cv::Vec2 from, cv::Vec2 to) {
    cv::Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = cv::Straight{from, to};
    e.length_mm = cv::Vec2::distance(from, to);
    return e;
}

// A 10 × 10 m board, flat ground at 20 mm cells and 50 tracks of 10 m on
// it: five roadbed lines each, 125,000 constrained points in all.
struct MeshCase {
    cv::Layout l;
    cv::HeightField f;
    MeshCase() {
        l.boards.push_back(cv::Board::rectangle("b", 10000, 10000));
        for (int k = 0; k < 50; ++k) {
            double y = 100 + 196.0 * k;
            std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k);
            l.nodes.push_back({a, {0, y, 0}});
            l.nodes.push_back({b, {10000, y, 0}});
            l.edges.push_back(straight("e" + std::to_string(k), a, b, {0, y}, {10000, y}));
        }
        f.nx = f.ny = 501;
        f.cell_mm = 20;
        f.heights.assign(f.nx * f.ny, 0.0);
    }
};

void BM_GroundMeshBuild(benchmark::State &state) {
    MeshCase c;
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::GroundMesh::build(c.l, c.f));
}
BENCHMARK(BM_GroundMeshBuild)->Unit(benchmark::kMillisecond);

cv::Sculpt big_sculpt() {
    return *cv::Sculpt::create({0, 0}, 5, 1000, 1000);
}

void BM_SculptRaise(benchmark::State &state) {
    cv::Sculpt s = big_sculpt();
    for (auto _ : state) {
        s.raise({2500, 2500}, 200, 0.5);
        benchmark::DoNotOptimize(s.tenths.data());
    }
}
BENCHMARK(BM_SculptRaise)->Unit(benchmark::kMillisecond);

void BM_SculptSmooth(benchmark::State &state) {
    cv::Sculpt s = big_sculpt();
    s.raise({2500, 2500}, 300, 20);
    for (auto _ : state) {
        s.smooth(nullptr, {2500, 2500}, 200, 0.5);
        benchmark::DoNotOptimize(s.tenths.data());
    }
}
BENCHMARK(BM_SculptSmooth)->Unit(benchmark::kMillisecond);

// One forest of 20,000 trees over 40 m², with track across it.
void BM_ForestTrees20k(benchmark::State &state) {
    cv::Layout l;
    l.nodes = {{"a", {0, 3000, 0}}, {"b", {10000, 3000, 0}}};
    l.edges.push_back(straight("e", "a", "b", {0, 3000}, {10000, 3000}));
    l.terrain.emplace();
    cv::Forest f;
    f.outline = {{0, 0}, {10000, 0}, {10000, 4000}, {0, 4000}};
    f.per_m2 = 500;
    f.mix = {{cv::TreeKind::spruce, 1}, {cv::TreeKind::beech, 1}};
    f.min_mm = 30;
    f.max_mm = 60;
    l.terrain->forests = {f};
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::forest_trees(l, nullptr));
}
BENCHMARK(BM_ForestTrees20k)->Unit(benchmark::kMillisecond);

// 400 levels over a 501 × 501 field of rolling ground.
void BM_ContourLines400(benchmark::State &state) {
    cv::HeightField f;
    f.nx = f.ny = 501;
    f.cell_mm = 20;
    for (std::size_t j = 0; j < f.ny; ++j)
        for (std::size_t i = 0; i < f.nx; ++i)
            f.heights.push_back(200 + 100 * std::sin(i * 0.02) * std::cos(j * 0.03));
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::contour_lines(f, 0.5));
}
BENCHMARK(BM_ContourLines400)->Unit(benchmark::kMillisecond);

// About 10,000 edges: two long tracks joined by crossovers both ways.
cv::Layout ladder() {
    cv::Layout l;
    const int n = 2500;
    for (int i = 0; i <= n; ++i)
        for (int side = 0; side < 2; ++side)
            l.nodes.push_back(
                {(side ? "u" : "d") + std::to_string(i), {100.0 * i, side * 50.0, 0}});
    for (int i = 0; i < n; ++i)
        for (int side = 0; side < 2; ++side) {
            std::string s = side ? "u" : "d";
            l.edges.push_back(straight(s + "e" + std::to_string(i), s + std::to_string(i),
                                       s + std::to_string(i + 1), {100.0 * i, side * 50.0},
                                       {100.0 * (i + 1), side * 50.0}));
        }
    for (int i = 1; i < n; ++i) {
        l.edges.push_back(straight("x" + std::to_string(i), "d" + std::to_string(i),
                                   "u" + std::to_string(i + 1), {100.0 * i, 0},
                                   {100.0 * (i + 1), 50}));
        l.edges.push_back(straight("y" + std::to_string(i), "u" + std::to_string(i),
                                   "d" + std::to_string(i + 1), {100.0 * i, 50},
                                   {100.0 * (i + 1), 0}));
    }
    return l;
}

void BM_TrackRuns10k(benchmark::State &state) {
    cv::Layout l = ladder();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::grade::track_runs(l));
}
BENCHMARK(BM_TrackRuns10k)->Unit(benchmark::kMillisecond);

void BM_PathBetween10k(benchmark::State &state) {
    cv::Layout l = ladder();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::grade::path_between(l, "d0", "u2500"));
}
BENCHMARK(BM_PathBetween10k)->Unit(benchmark::kMillisecond);

} // namespace
