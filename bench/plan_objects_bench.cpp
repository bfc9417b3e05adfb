// The plan's objects under the pointer and on the canvas: the building
// under a pointer move among 2,000 buildings and the drawing of them all,
// the shape snapping over 300 boards, the mast under the pointer with about
// 2,000 masts (cached per change), and the drawing of 500 signals.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/plan_objects/buildings.hpp"
#include "app/plan_objects/masts.hpp"
#include "app/plan_objects/shapes.hpp"
#include "app/run/run.hpp"
#include "cv/layout/catenary.hpp"
#include "cv/layout/geom.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/plan_objects/buildings_ui.hpp"
#include "ui/plan_objects/signals_ui.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

struct Opened {
    explicit Opened(Layout l) {
        Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        app->appearance = Appearance::Light;
        app->replace_layout(std::move(l), std::nullopt);
        app->drawn.refresh(app->layout(), app->layout_revision);
    }
    test::FakePlatform platform;
    std::unique_ptr<App> app;
};

constexpr double kStep = 300; // mm between buildings, boards and tracks

// n buildings in a square grid: Faller kits, placeholders (every third
// round) and kits the library lacks, by turns, each turned a little.
Layout buildings(std::size_t n) {
    Layout l;
    const auto cols = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (std::size_t i = 0; i < n; ++i) {
        Building b;
        b.id = "b" + std::to_string(i + 1);
        b.pos = {static_cast<double>(i % cols) * kStep, static_cast<double>(i / cols) * kStep};
        b.heading = static_cast<double>(i % 24) * 15;
        switch (i % 3) {
        case 0:
            b.maker = "Faller";
            b.part_no = "130270";
            break;
        case 1:
            b.placeholder = Placeholder{.name = "Shed " + std::to_string(i),
                                        .length_mm = 150,
                                        .width_mm = 90,
                                        .height_mm = 60,
                                        .round = i % 9 == 1};
            break;
        default:
            b.maker = "Nobody";
            b.part_no = std::to_string(i);
        }
        l.buildings.push_back(std::move(b));
    }
    return l;
}

// Straight catenary tracks side by side, long enough for `masts` masts.
Layout catenary_tracks(std::size_t tracks, double length) {
    Layout l;
    for (std::size_t i = 0; i < tracks; ++i) {
        const double y = static_cast<double>(i) * kStep;
        const std::string a = "a" + std::to_string(i), b = "z" + std::to_string(i);
        l.nodes.push_back({a, {0, y, 0}});
        l.nodes.push_back({b, {length, y, 0}});
        Edge e;
        e.id = "e" + std::to_string(i);
        e.a = a;
        e.b = b;
        e.geometry = Straight{{0, y}, {length, y}};
        e.length_mm = length;
        e.catenary = true;
        l.edges.push_back(std::move(e));
    }
    return l;
}

void BM_BuildingAt(benchmark::State &state) {
    Opened o(buildings(static_cast<std::size_t>(state.range(0))));
    const App &a = *o.app;
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        // A pointer move: somewhere on the grid, on a building or beside one.
        const double k = static_cast<double>(i++ % 1999);
        const Vec2 p{std::fmod(k * 137.0, 44 * kStep), std::fmod(k * 71.0, 44 * kStep)};
        hits += buildings::building_at(a, p).has_value();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["buildings"] = static_cast<double>(a.layout().buildings.size());
}
BENCHMARK(BM_BuildingAt)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_BuildingsDrawAll(benchmark::State &state) {
    test::PaintFrame ctx; // ends the frame it opened: each iteration opens its own
    ImGui::EndFrame();
    Opened o(buildings(static_cast<std::size_t>(state.range(0))));
    App &a = *o.app;
    a.selection = Selection{.kind = Selection::Kind::Building, .id = "b2", .index = 0};
    a.canvas_rect = ScreenRect{0, 0, 1500, 950};
    // Zoom in hundredths: 0.07 fits the whole grid into the 1500 × 950 canvas,
    // 0.5 shows a part of it with every label.
    const float zoom = static_cast<float>(state.range(1)) / 100;
    const view::Mapping m{{-200, -200}, zoom, {0, 0}};
    std::size_t vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImDrawList &list = *ImGui::GetBackgroundDrawList();
        ui::Painter p(list, m);
        buildings::draw_all(a, p);
        vertices = static_cast<std::size_t>(list.VtxBuffer.Size);
        ImGui::EndFrame();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::NewFrame(); // for the context's own EndFrame
}
BENCHMARK(BM_BuildingsDrawAll)
    ->ArgsProduct({{2000}, {7, 50}})
    ->ArgNames({"buildings", "zoom100"})
    ->Unit(benchmark::kMillisecond);

void BM_ShapeSnapPoint(benchmark::State &state) {
    Layout l;
    const auto n = static_cast<std::size_t>(state.range(0));
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i % 20) * kStep, y = static_cast<double>(i / 20) * kStep;
        Board b;
        b.outline = {{x, y}, {x + 250, y}, {x + 250, y + 200}, {x, y + 200}};
        l.boards.push_back(std::move(b));
    }
    Opened o(std::move(l));
    const App &a = *o.app;
    std::size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        const double k = static_cast<double>(i++ % 997);
        const Vec2 p{std::fmod(k * 53.0, 20 * kStep), std::fmod(k * 29.0, 15 * kStep)};
        sum += shapes::snap_point(a, p, 12, std::nullopt).x;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ShapeSnapPoint)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_MastAt(benchmark::State &state) {
    // 40 tracks of 60 m: at H0's mast spacing about 2,000 masts.
    Opened o(catenary_tracks(40, 60000));
    App &a = *o.app;
    a.view.zoom = 1;
    a.view.pan = {0, 0};
    const std::size_t masts = catenary_masts(a.layout()).masts.size();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const double k = static_cast<double>(i++ % 1999);
        const Vec2 screen{std::fmod(k * 331.0, 60000), std::fmod(k * 17.0, 40 * kStep)};
        hits += masts::mast_at(a, {0, 0}, screen).has_value();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["masts"] = static_cast<double>(masts);
}
BENCHMARK(BM_MastAt)->Unit(benchmark::kMicrosecond);

void BM_SignalsDraw(benchmark::State &state) {
    test::PaintFrame ctx;
    ImGui::EndFrame();
    const auto n = static_cast<std::size_t>(state.range(0));
    Layout l = catenary_tracks(25, 6000);
    for (std::size_t i = 0; i < n; ++i) {
        Signal s;
        s.id = "sig" + std::to_string(i + 1);
        s.kind = i % 2 ? SignalKind::main : SignalKind::distant;
        s.edge = "e" + std::to_string(i % 25);
        s.offset_mm = 100 + static_cast<double>(i / 25) * 280;
        s.facing = i % 3 ? Dir::AtoB : Dir::BtoA;
        s.left = i % 4 == 0;
        l.signals.push_back(std::move(s));
    }
    Opened o(std::move(l));
    App &a = *o.app;
    const view::Mapping m{{-100, -100}, 0.2f, {0, 0}};
    std::size_t vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImDrawList &list = *ImGui::GetBackgroundDrawList();
        ui::Painter p(list, m);
        signals::draw(a, live_sim(a), p, ImVec2(0, 0));
        vertices = static_cast<std::size_t>(list.VtxBuffer.Size);
        ImGui::EndFrame();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::NewFrame();
}
BENCHMARK(BM_SignalsDraw)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
