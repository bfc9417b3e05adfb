// The editor's start without a window: App's constructor and its first
// frame on a renderer-less ImGui context (fonts baked later are not in it).

#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"

namespace {

void start_once() {
    cv::gui::test::FakePlatform platform;
    cv::gui::Args args;
    args.no_start = true;
    args.port = 0; // any free port: nothing else listens for the benchmark
    cv::gui::App app(platform, args, nullptr);
    cv::gui::test::Driver driver(app);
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

} // namespace
