// The terrain tool's work per frame on a 6 × 3 m board at 1:87: one brush
// step (the raise on the stroke's copy and the ground with its brush work
// built again, as the picture of the next frame needs it), and the snap of
// a hovered point against the board and 200 walls.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/app.hpp"
#include "cv/layout/layout.hpp"
#include "harness/fake_platform.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

std::unique_ptr<App> board_app(test::FakePlatform &platform, std::size_t walls) {
    Args args;
    args.no_start = true;
    args.port = 0;
    auto app = std::make_unique<App>(platform, args, nullptr);
    Layout l;
    Board b;
    b.outline = {{0, 0}, {6000, 0}, {6000, 3000}, {0, 3000}};
    l.boards.push_back(b);
    l.settings.scale = 87;
    Terrain t;
    for (std::size_t i = 0; i < walls; ++i) {
        Wall w;
        const double y = 100 + static_cast<double>(i) * 14;
        w.points = {{100, y}, {5900, y}};
        t.walls.push_back(w);
    }
    l.terrain = t;
    app->replace_layout(l, std::nullopt);
    app->view = View{{0, 0}, 0.2f};
    app->tool = Tool::Terrain;
    return app;
}

void BM_BrushStep(benchmark::State &state) {
    test::FakePlatform platform;
    auto app = board_app(platform, 0);
    app->choose_terrain_tool(TerrainTool::Raise);
    CanvasInput in;
    in.pointer = in.press = {600, 300}; // (3000, 1500) mm at 0.2 points per mm
    in.hovered = in.primary_down = true;
    in.frame_seconds = 1.0 / 60;
    app->terrain_pointer(in); // the stroke and its ground grid begin
    const std::optional<HeightField> first = app->ground_with_sculpt();
    if (!first) {
        state.SkipWithError("no ground on the board");
        return;
    }
    state.counters["nodes"] = static_cast<double>(first->nx * first->ny);
    for (auto _ : state) {
        app->terrain_pointer(in);
        benchmark::DoNotOptimize(app->ground_with_sculpt());
    }
}
BENCHMARK(BM_BrushStep)->Unit(benchmark::kMillisecond);

void BM_SnapHover(benchmark::State &state) {
    test::FakePlatform platform;
    auto app = board_app(platform, 200);
    (void)app->snap_terrain_point({3000, 1500}, false); // the targets once per revision
    for (auto _ : state)
        benchmark::DoNotOptimize(app->snap_terrain_point({3000, 1503}, false));
}
BENCHMARK(BM_SnapHover)->Unit(benchmark::kMicrosecond);

} // namespace
