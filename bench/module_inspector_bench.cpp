// The module inspector's frame on a plan of 100 modules carrying 5,000
// edges, the end plates' track counts made every frame, drawn on an ImGui
// context without a renderer; and the track counts alone against the
// library's crossing search plate by plate, the way they were counted
// before.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "app/modules/module_inspect.hpp"
#include "ratios.hpp"
#include "cv/edit/modules.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "ui/modules/module_ui.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

// 10 × 10 modules of one 1000 × 500 mm board each, 1200 mm apart; through
// each, two tracks of 25 straights run from 100 mm before its left side to
// 100 mm past its right one. Each module has its four sides as plates with
// the standard H0-B96, so every plate is listed and the section is open.
Layout modules_plan() {
    Layout l;
    l.name = "modules";
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col) {
            const double x = col * 1200.0, y = row * 700.0;
            const std::string id = "module" + std::to_string(row * 10 + col + 1);
            Board b;
            b.outline = {{x, y}, {x + 1000, y}, {x + 1000, y + 500}, {x, y + 500}};
            b.module = id;
            l.boards.push_back(std::move(b));
            Module m;
            m.id = id;
            m.name = "Module " + std::to_string(row * 10 + col + 1);
            m.standard = "H0-B96";
            m.own_plates = true;
            const Vec2 c[4] = {{x, y}, {x + 1000, y}, {x + 1000, y + 500}, {x, y + 500}};
            for (int k = 0; k < 4; ++k) {
                EndPlate p;
                p.name = std::string(1, static_cast<char>('A' + k));
                p.a = c[k];
                p.b = c[(k + 1) % 4];
                m.plates.push_back(std::move(p));
            }
            l.modules.push_back(std::move(m));
            for (int t = 0; t < 2; ++t) {
                const double ty = y + 150 + t * 200;
                for (int i = 0; i < 25; ++i) {
                    const std::string n = id + "_" + std::to_string(t) + "_";
                    Edge e;
                    e.id = n + std::to_string(i);
                    e.a = n + "n" + std::to_string(i);
                    e.b = n + "n" + std::to_string(i + 1);
                    e.geometry = Straight{{x - 100 + i * 48.0, ty}, {x - 100 + (i + 1) * 48.0, ty}};
                    e.length_mm = 48;
                    l.edges.push_back(std::move(e));
                }
            }
        }
    return l;
}

void BM_ModuleInspectorFrame(benchmark::State &state) {
    (void)tracklib::Library::global();
    cv::test::TempConfig config;
    gui::test::FakePlatform platform;
    gui::Args args;
    args.no_start = true;
    args.port = 0;
    gui::App app(platform, args, nullptr);
    app.replace_layout(modules_plan(), std::nullopt);
    app.selection = Selection{.kind = Selection::Kind::Board, .id = {}, .index = 55, .at = 0};
    gui::test::Driver driver(app, ImVec2{1400, 900});
    driver.ui.probe = nullptr; // what a user's frame has
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(380, 900));
        ImGui::Begin("bench");
        modules::module_inspector(app, 55);
        ImGui::End();
        ImGui::Render();
    };
    frame();
    frame();
    for (auto _ : state)
        frame();
    state.counters["edges"] = double(app.layout().edges.size());
}
BENCHMARK(BM_ModuleInspectorFrame)->Unit(benchmark::kMillisecond);

void BM_PlateTrackCounts(benchmark::State &state) {
    const Layout l = modules_plan();
    for (auto _ : state)
        benchmark::DoNotOptimize(modules::plate_track_counts(l, l.modules[55].plates));
}
BENCHMARK(BM_PlateTrackCounts)->Unit(benchmark::kMillisecond);

void BM_LibraryCrossingsPerPlate(benchmark::State &state) {
    const Layout l = modules_plan();
    for (auto _ : state)
        for (const EndPlate &p : l.modules[55].plates)
            benchmark::DoNotOptimize(edit::modules::track_crossings(l, p.a, p.b).size());
}
BENCHMARK(BM_LibraryCrossingsPerPlate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"track counts / library search per plate", "BM_PlateTrackCounts",
             "BM_LibraryCrossingsPerPlate", 0.2},
        });
}
