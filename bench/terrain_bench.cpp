// The ground mesh, the sculpt brushes and the track walks that the terrain
// runs whenever the 3-D view describes a layout or a brush is held. Aims:
// the mesh of 100k constrained points under 0.5 s; one raise and one
// smooth stroke on a 1000 × 1000 grid under 16 ms (one frame); the ground
// height builder as below.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/contour_lines.hpp"
#include "cv/layout/terrain/forest.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/ground_cache.hpp"
#include "cv/layout/terrain/ground_mesh.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/testing/track.hpp"
#include "once.hpp"

namespace {

using cv::test::straight;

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

// 400 levels over a 501 × 501 field of rolling ground (run once in the
// test command, 201 × 201: the same levels over less ground).
void BM_ContourLines400(benchmark::State &state) {
    cv::HeightField f;
    f.nx = f.ny = cv::bench_once::once() ? 201 : 501;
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

// The ground of a board at 1:87: 6 × 3 m (181k nodes at 10 mm) with a
// loop of track round it, a wall and a lake; plain, with the skin, and
// with profiles; and 40 × 20 m (about 10^6 nodes). Aims: under 1 s for each
// 6 × 3 m case, under 5 s for the large board.
cv::Layout ground_case(double w, double d, int mode) {
    cv::Layout l;
    l.settings.scale = 87;
    l.boards.push_back(cv::Board::rectangle("b", w, d));
    l.boards[0].edge_z_mm = {0.0, 40.0, 80.0, 20.0};
    std::vector<cv::Vec2> loop{{200, 200}, {w - 200, 200}, {w - 200, d - 200}, {200, d - 200}};
    for (std::size_t k = 0; k < loop.size(); ++k) {
        std::string a = "n" + std::to_string(k), b = "n" + std::to_string((k + 1) % loop.size());
        l.nodes.push_back({a, {loop[k].x, loop[k].y, 10.0 * k}});
        cv::Edge e = straight("e" + std::to_string(k), a, b, loop[k], loop[(k + 1) % loop.size()]);
        e.height_a = 10.0 * k;
        e.height_b = 10.0 * ((k + 1) % loop.size());
        l.edges.push_back(e);
    }
    cv::Terrain &t = l.terrain.emplace();
    cv::Wall wall;
    wall.points = {{w / 3, d / 3}, {w / 2, d / 3}};
    wall.high_mm = 60;
    wall.low_mm = 20;
    t.walls.push_back(wall);
    cv::Water lake;
    lake.outline = {{w * 0.6, d * 0.4}, {w * 0.7, d * 0.4}, {w * 0.7, d * 0.6}, {w * 0.6, d * 0.6}};
    lake.level_mm = 5;
    t.waters.push_back(lake);
    t.points.push_back({w / 4, d / 2, 120});
    t.skin = mode == 1;
    if (mode == 2)
        for (int k = 1; k <= 3; ++k) {
            cv::Profile p;
            p.points = {{w * k / 4, 0}, {w * k / 4, d}};
            p.heights = {{0, 10.0 * k}, {d / 2, 60.0 + 10 * k}, {d, 20}};
            t.profiles.push_back(p);
        }
    return l;
}

void BM_GroundHeights(benchmark::State &state) {
    cv::Layout l = ground_case(6000, 3000, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::ground_heights(l));
}
BENCHMARK(BM_GroundHeights)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Run once in the test command, a board of 12 × 6 m: the large board's
// calls, a tenth of its nodes.
void BM_GroundHeightsLarge(benchmark::State &state) {
    const bool once = cv::bench_once::once();
    cv::Layout l = ground_case(once ? 12000 : 40000, once ? 6000 : 20000, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::ground_heights(l));
}
BENCHMARK(BM_GroundHeightsLarge)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the editor's ground job does after a client moves one of 10,000
// loose straights lying beside the 6 × 3 m board (rows from 1 m past its
// edge): the ground asked for again. The piece goes round three places, so
// that no move returns to the plan of the move before. Before the ground
// part left out track it cannot reach, each move built the whole ground
// again (385 ms a move, load 5); since, the part is compared and kept
// (0.20-0.24 ms, load 4-6).
void BM_GroundAfterALooseMove(benchmark::State &state) {
    cv::Layout l = ground_case(6000, 3000, 0);
    cv::test::add_loose_straights(l, 10'000, {0, 4000}, 150, 60, 0);
    const cv::GroundCache cache;
    benchmark::DoNotOptimize(cache.ground(l));
    cv::Edge *piece = nullptr;
    for (cv::Edge &e : l.edges)
        if (e.id == "L5050.1")
            piece = &e;
    const cv::Vec2 from = std::get<cv::Straight>(piece->geometry).from;
    int step = 0;
    for (auto _ : state) {
        const cv::Vec2 at = from + cv::Vec2{static_cast<double>(++step % 3), 0};
        piece->geometry = cv::Straight{at, at + cv::Vec2{100, 0}};
        benchmark::DoNotOptimize(cache.ground(l));
    }
    state.counters["builds"] = static_cast<double>(cache.builds());
}
BENCHMARK(BM_GroundAfterALooseMove)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(cv::bench_once::iterations(10));

} // namespace
