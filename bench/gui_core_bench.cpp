// The editor's core without a window, on the fake platform.

#include <filesystem>

#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "app_fixture.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "edges.hpp"
#include "harness/fake_platform.hpp"

namespace {

// A plan of straight track whose layout file is about `bytes` long.
cv::Layout plan_of_size(std::size_t bytes) {
    cv::Layout l = cv::new_layout("autosaved");
    std::size_t n = 0;
    auto grow = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++n) {
            const double x = static_cast<double>(n % 100) * 120.0, y = static_cast<double>(n / 100) * 60.0;
            const std::string a = "n" + std::to_string(n) + "a", b = "n" + std::to_string(n) + "b";
            l.nodes.push_back(cv::Node{a, {x, y, 0}});
            l.nodes.push_back(cv::Node{b, {x + 100, y, 0}});
            cv::Edge e = bench::straight("p" + std::to_string(n) + ".1", a, b, {x, y}, {x + 100, y});
            e.source.part_no = "24188";
            e.source.index = n;
            l.edges.push_back(std::move(e));
        }
    };
    grow(1000);
    const std::size_t per_piece = cv::layout_to_json(l).size() / 1000;
    grow(bytes / per_piece - 1000);
    return l;
}

// One autosave of a changed 10 MB plan beside its file: the layout
// written whole through a temporary file.
void BM_GuiAutosave10MB(benchmark::State &state) {
    cv::gui::test::TempDir dir;
    cv::gui::test::FakePlatform platform;
    platform.config = dir.path() / "config";
    cv::gui::Args args;
    args.no_start = true;
    args.port = 0;
    cv::gui::App app(platform, args, nullptr);
    const cv::gui::Path file = dir.path() / "big.cv-layout.json";
    app.replace_layout(plan_of_size(10'000'000), file);
    app.layout_dirty_extra = true;
    for (auto _ : state) {
        auto st = app.autosave();
        if (!st.ok())
            state.SkipWithError(st.error().c_str());
    }
    state.counters["MB"] =
        static_cast<double>(std::filesystem::file_size(cv::gui::autosave_path(file))) / 1e6;
}
BENCHMARK(BM_GuiAutosave10MB)->Unit(benchmark::kMillisecond);

} // namespace
