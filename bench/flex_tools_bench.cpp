// The attach rule of a part dragged from the palette: one ghost per open
// end within reach, every frame of the drag. 100 loose straights in a
// 10 × 10 grid 200 mm apart give 200 open ends, all within the 1500 mm
// reach of the pointer in the grid's middle.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/canvas/track/attach.hpp"
#include "cv/layout/edit.hpp"
#include "harness/fake_platform.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

Layout loose_straights(std::size_t per_side) {
    Layout l;
    l.name = "loose";
    for (std::size_t i = 0; i < per_side; ++i)
        for (std::size_t j = 0; j < per_side; ++j) {
            const std::string id = "s" + std::to_string(i * per_side + j);
            const Vec2 a{double(i) * 200, double(j) * 200};
            const Vec2 b = a + Vec2{100, 0};
            l.nodes.push_back({id + ".a", {a.x, a.y, 0}});
            l.nodes.push_back({id + ".b", {b.x, b.y, 0}});
            Edge e;
            e.id = id;
            e.a = id + ".a";
            e.b = id + ".b";
            e.geometry = Straight{a, b};
            e.length_mm = 100;
            l.edges.push_back(std::move(e));
        }
    tidy_nodes(l);
    return l;
}

void BM_AttachEndForPart(benchmark::State &state) {
    test::FakePlatform platform;
    Args args;
    args.no_start = true;
    args.port = 0;
    auto app = std::make_unique<App>(platform, args, nullptr);
    app->replace_layout(loose_straights(10), std::nullopt);
    app->view.zoom = 0.3f;
    const Vec2 pointer{950, 930};
    std::size_t ends = 0;
    for (const OpenEnd &e : tools::open_end_poses(app->layout()))
        ends += Vec2::distance(e.pos, pointer) < tools::kPreviewReachMm ? 1 : 0;
    if (ends != 200) {
        state.SkipWithError("the plan does not put 200 ends within reach");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            tools::attach_end_for_part(*app, "Maerklin H0 C", "24188", pointer, 0));
    state.counters["ends"] = double(ends);
}
BENCHMARK(BM_AttachEndForPart)->Unit(benchmark::kMillisecond);

} // namespace
