// Module work on a large modular plan: the end-plate check (run after every
// edit; aim under 5 ms for 100 modules of 4 plates over 5k edges), the free
// spot for new boards among 500 boards and 5k edges (aim under 20 ms), both
// snaps of one drag step among 50 modules (aim under 1 ms), a move over a
// 1000 × 1000 sculpted grid (aim under 50 ms) and the import of a 500-piece
// module with terrain into 5k edges (aim under 50 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/terrain.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/edit/modules.hpp"
#include "ops/transform.hpp"

namespace {

using namespace cv;

// `rows` × `cols` modules of 1000 × 500 mm side by side, each with a plate
// on every side and `pieces` straights along its middle.
Layout modular(int rows, int cols, int pieces) {
    Layout l;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const std::string id = "m" + std::to_string(r) + "_" + std::to_string(c);
            const double x0 = c * 1000.0, y0 = r * 500.0;
            Board b;
            b.outline = {{x0, y0}, {x0 + 1000, y0}, {x0 + 1000, y0 + 500}, {x0, y0 + 500}};
            b.module = id;
            l.boards.push_back(b);
            Module m;
            m.id = id;
            m.name = id;
            m.standard = "H0-B96";
            auto plate = [](std::string name, Vec2 a, Vec2 b2) {
                EndPlate p;
                p.name = std::move(name);
                p.a = a;
                p.b = b2;
                return p;
            };
            m.plates = {plate("A", {x0 + 1000, y0}, {x0 + 1000, y0 + 500}), plate("B", {x0, y0 + 500}, {x0, y0}),
                        plate("C", {x0, y0}, {x0 + 1000, y0}), plate("D", {x0 + 1000, y0 + 500}, {x0, y0 + 500})};
            l.modules.push_back(std::move(m));
            const double step = 1000.0 / pieces;
            for (int i = 0; i <= pieces; ++i)
                l.nodes.push_back(Node{id + ":n" + std::to_string(i), {x0 + i * step, y0 + 250, 0}});
            for (int i = 0; i < pieces; ++i) {
                Edge e;
                e.id = id + ":p" + std::to_string(i);
                e.a = id + ":n" + std::to_string(i);
                e.b = id + ":n" + std::to_string(i + 1);
                e.geometry = Straight{{x0 + i * step, y0 + 250}, {x0 + (i + 1) * step, y0 + 250}};
                e.length_mm = step;
                e.source.plan = id;
                e.source.index = static_cast<std::size_t>(i);
                l.edges.push_back(std::move(e));
            }
            l.track_ends.push_back({id + ":n0", false});
            l.track_ends.push_back({id + ":n" + std::to_string(pieces), false});
        }
    return l;
}

void BM_EndPlateCheck(benchmark::State &state) {
    const Layout l = modular(10, 10, 50);
    for (auto _ : state)
        benchmark::DoNotOptimize(edit::modules::end_plate_check(l, tracklib::Library::global()));
}
BENCHMARK(BM_EndPlateCheck)->Unit(benchmark::kMillisecond);

void BM_FreeSpot(benchmark::State &state) {
    // 500 boards with 10 pieces each: the wanted point in the middle of them.
    const Layout l = modular(25, 20, 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(edit::modules::free_spot(l, 1000, 500, {10000, 6000}));
}
BENCHMARK(BM_FreeSpot)->Unit(benchmark::kMillisecond);

void BM_SnapDragStep(benchmark::State &state) {
    const Layout l = modular(5, 10, 10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(edit::modules::snap_module_plates(l, "m2_5", {7, 3}, 50, {}));
        benchmark::DoNotOptimize(edit::modules::snap_module_edges(l, "m2_5", {7, 3}, 50, {}));
    }
}
BENCHMARK(BM_SnapDragStep)->Unit(benchmark::kMicrosecond);

void BM_MoveOverSculpt(benchmark::State &state) {
    Layout l = modular(1, 1, 50);
    l.terrain.emplace();
    Sculpt s = *Sculpt::create({-5000, -5000}, 10, 1000, 1000);
    for (std::size_t i = 0; i < s.tenths.size(); ++i)
        s.tenths[i] = static_cast<std::int32_t>(i % 97);
    l.terrain->sculpt = std::move(s);
    const edit::Transform t = edit::modules::module_transform(300, 200, 10, {500, 250});
    for (auto _ : state) {
        state.PauseTiming();
        Layout c = l;
        state.ResumeTiming();
        benchmark::DoNotOptimize(edit::modules::move_modules(c, {"m0_0"}, t));
    }
}
BENCHMARK(BM_MoveOverSculpt)->Unit(benchmark::kMillisecond);

void BM_ImportModule(benchmark::State &state) {
    const Layout plan = modular(10, 10, 50);
    Layout file = modular(1, 1, 500);
    file.terrain.emplace();
    file.terrain->trees.resize(200);
    for (std::size_t i = 0; i < 200; ++i)
        file.terrain->trees[i].pos = {static_cast<double>(i) * 5, 100};
    Sculpt s = *Sculpt::create({0, 0}, 10, 101, 51);
    file.terrain->sculpt = std::move(s);
    for (auto _ : state) {
        state.PauseTiming();
        Layout c = plan;
        state.ResumeTiming();
        benchmark::DoNotOptimize(edit::modules::import_module(c, file, {20000, 20000}));
    }
}
BENCHMARK(BM_ImportModule)->Unit(benchmark::kMillisecond);

} // namespace
