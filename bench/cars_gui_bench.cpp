// The car system in the editor on a renderer-less ImGui context, over a
// plan of 300 guide edges (200 mm each) with 500 magnets, 20 IR modules of
// 4 LEDs and 50 trucks in the track-mode preview: one frame of the guide
// and car-system painters (with the vertices it made), picking among the
// magnets, and the magnets menu's fit check of 12 sequences.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/cars/cars_edit.hpp"
#include "car_plan.hpp"
#include "cv/tracklib/cars.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/cars/cars_ui.hpp"

namespace {

using namespace cv;
using namespace cv::gui;
using bench::guide_edge_id;
using bench::guide_plan;

struct CarPlan {
    CarPlan() {
        Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        app->appearance = Appearance::Light;
        app->replace_layout(guide_plan(), std::nullopt);
        bench::place_trucks(*app);
        app->refresh_preview();
        app->drawn.refresh(app->layout(), app->layout_revision);
    }
    // One frame of the two painters over the whole plan; the vertices made.
    std::size_t frame() {
        ImGui::NewFrame();
        App &a = *app;
        a.drawn.refresh(a.layout(), a.layout_revision);
        a.drawn.refresh_filters(a.layout(), a.view_filters);
        ImDrawList &list = *ImGui::GetBackgroundDrawList();
        ui::Painter p(list, {{-50, -50}, 0.35f, {0, 0}});
        cars_ui::draw_guides(a, p);
        cars_ui::draw_car_system(a, p);
        const auto n = static_cast<std::size_t>(list.VtxBuffer.Size);
        ImGui::EndFrame();
        return n;
    }
    gui::test::FakePlatform platform;
    std::unique_ptr<App> app;
};

void BM_CarPainters(benchmark::State &state) {
    gui::test::PaintFrame ctx; // ends the frame it opened: each iteration opens its own
    ImGui::EndFrame();
    CarPlan c;
    std::size_t vertices = 0;
    for (auto _ : state)
        vertices = c.frame();
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["trucks"] = static_cast<double>(c.app->preview ? c.app->preview->cars.size() : 0);
    ImGui::NewFrame(); // for the context's own EndFrame
}
BENCHMARK(BM_CarPainters)->Unit(benchmark::kMillisecond);

void BM_PickAmongMagnets(benchmark::State &state) {
    const Layout l = guide_plan();
    // Between rows: every magnet is looked at, none is hit.
    const Vec2 at{1000, 75};
    for (auto _ : state)
        benchmark::DoNotOptimize(cars::pick_object(l, at, 8));
}
BENCHMARK(BM_PickAmongMagnets)->Unit(benchmark::kMicrosecond);

// The magnets menu's work per frame: each sequence's model magnet at the
// clicked spot and its fit against every magnet.
void BM_MagnetsMenuFit(benchmark::State &state) {
    gui::test::FakePlatform platform;
    Args args;
    args.no_start = true;
    args.port = 0;
    App app(platform, args, nullptr);
    app.replace_layout(guide_plan(), std::nullopt);
    const tracklib::CarProfile &p = cars::layout_profile(app);
    const double gap = cars::sequence_gap(p);
    const char *codes[] = {"N", "S", "SN", "SS", "SNN", "SNS", "SSN", "SSS", "NN", "NS", "NNS", "NSN"};
    for (auto _ : state)
        for (const char *code : codes) {
            const Magnet m = cars::model_magnet(p, guide_edge_id(150), 60, 1, "", MagnetCode::from_known(code));
            benchmark::DoNotOptimize(cars::magnet_fit(app.layout(), m, gap));
            benchmark::DoNotOptimize(magnet_code_length(m));
        }
    state.counters["sequences"] = static_cast<double>(std::size(codes));
}
BENCHMARK(BM_MagnetsMenuFit)->Unit(benchmark::kMicrosecond);

} // namespace
