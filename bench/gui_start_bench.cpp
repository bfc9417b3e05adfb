// The editor's start without a window: App's constructor, the fonts baked
// at 1x and again at 2x (a window moved to a second screen), the first
// frame on a renderer-less ImGui context, and that frame with a plan named.

#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "ui/widgets/style.hpp"

namespace {

void start_once() {
    cv::gui::test::FakePlatform platform;
    cv::gui::Args args;
    args.no_start = true;
    args.port = 0; // any free port: nothing else listens for the benchmark
    cv::gui::App app(platform, args, nullptr);
    cv::gui::test::Driver driver(app); // bakes at 1x
    cv::gui::style::setup(true, 2.0f);
    driver.frame();
    benchmark::DoNotOptimize(app.status);
}

// The process's first start: the track library is built on the way, as
// main's step before the window builds it. Registered first, run once.
void BM_GuiFirstStart(benchmark::State &state) {
    for (auto _ : state)
        start_once();
}
BENCHMARK(BM_GuiFirstStart)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GuiStart(benchmark::State &state) {
    (void)cv::tracklib::Library::global(); // built once per process, as main does before the window
    for (auto _ : state)
        start_once();
}
BENCHMARK(BM_GuiStart)->Unit(benchmark::kMillisecond);

// One bake of every font at a scale (the argument in tenths).
void BM_FontBake(benchmark::State &state) {
    ImGuiContext *ctx = ImGui::CreateContext();
    cv::gui::ui::Context ui;
    cv::gui::ui::install(ui);
    const float scale = static_cast<float>(state.range(0)) / 10;
    for (auto _ : state) {
        ui.fonts.scale = 0; // bake anew
        cv::gui::style::setup(true, scale);
    }
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_FontBake)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The editor started with a club plan named on the command line: the time
// until its first frame is drawn. Argument 0 reads the plan before that
// frame (as where frames are captured), 1 while the frames go on (as the
// window does); the plan's arrival is not timed.
//   -Og build, load about 33: 0 (before): 7032 ms; 1: 118 ms
void BM_GuiStartWithPlan(benchmark::State &state) {
    (void)cv::tracklib::Library::global();
    const cv::test::TempDir dir;
    const std::filesystem::path plan = cv::test::write_club_plan(dir.path(), {.copies = 11});
    for (auto _ : state) {
        cv::gui::test::FakePlatform platform;
        cv::gui::Args args;
        args.file = plan.string();
        args.port = 0;
        args.off_frame.open = state.range(0) != 0;
        auto app = std::make_unique<cv::gui::App>(platform, args, nullptr);
        cv::gui::test::Driver driver(*app);
        // A plan this big draws more vertices than 16-bit indices reach
        // without the offsets the window's renderer has.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        driver.frame();
        state.PauseTiming();
        while (app->opening) {
            app->opening->wait();
            app->take_opened_plan();
        }
        benchmark::DoNotOptimize(app->layout().edges.size());
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GuiStartWithPlan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
