// The section strip's cut along a 30 m profile over a 12 × 6 m board (a
// ground field of 600 × 300 cells) with 3,000 pieces of track, 40 walls
// and 20 roads: computed afresh after a change, and read from the cache;
// and one frame of the strip's panel over that cut on a renderer-less
// ImGui context, with the vertices it made.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "cv/testing/track.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "ui/terrain/strip_panel.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

Layout busy_plan() {
    Layout l;
    Board b = Board::rectangle("Base", 12000, 6000);
    b.z_mm = 50;
    l.boards.push_back(b);
    // 30 rows of 100 straights of 110 mm.
    std::size_t id = 0;
    for (std::size_t row = 0; row < 30; ++row) {
        const double y = 100 + 190.0 * row;
        for (std::size_t k = 0; k <= 100; ++k)
            l.nodes.push_back(Node{"n" + std::to_string(row) + "-" + std::to_string(k),
                                   Vec3{200 + 110.0 * k, y, 60}});
        const std::size_t first = l.nodes.size() - 101;
        for (std::size_t k = 0; k < 100; ++k, ++id)
            l.edges.push_back(cv::test::straight("e" + std::to_string(id), l.nodes[first + k],
                                                 l.nodes[first + k + 1], id));
    }
    Terrain t;
    for (std::size_t w = 0; w < 40; ++w) {
        Wall wall;
        wall.points = {{300.0 * w + 100, 150}, {300.0 * w + 200, 5800}};
        wall.high_mm = 80;
        wall.low_mm = 20;
        t.walls.push_back(wall);
    }
    for (std::size_t r = 0; r < 20; ++r) {
        Road road;
        road.points = {{100, 200 + 280.0 * r}, {11900, 250 + 280.0 * r}};
        road.width_mm = 40;
        t.roads.push_back(road);
    }
    Profile p;
    p.points = {{50, 50}, {11950, 2000}, {50, 4000}, {6000, 5950}}; // about 30 m
    t.profiles.push_back(p);
    l.terrain = t;
    return l;
}

struct Editor {
    explicit Editor(Layout plan = busy_plan()) {
        Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        app->replace_layout(std::move(plan), std::nullopt);
        (void)gui::ground::ground_field(app->terrain_caches(), *app);
    }
    gui::test::FakePlatform platform;
    std::unique_ptr<App> app;
};

void BM_SectionViewRecompute(benchmark::State &state) {
    Editor e;
    App &a = *e.app;
    for (auto _ : state) {
        ++a.layout_revision; // as after any edit
        benchmark::DoNotOptimize(gui::ground::section_view(a.terrain_state(), a, ProfileLine{0}));
    }
    state.counters["samples"] = static_cast<double>(
        gui::ground::section_view(a.terrain_state(), a, ProfileLine{0})->samples);
}
BENCHMARK(BM_SectionViewRecompute)->Unit(benchmark::kMillisecond);

void BM_SectionViewCached(benchmark::State &state) {
    Editor e;
    App &a = *e.app;
    (void)gui::ground::section_view(a.terrain_state(), a, ProfileLine{0});
    for (auto _ : state)
        benchmark::DoNotOptimize(gui::ground::section_view(a.terrain_state(), a, ProfileLine{0}));
}
BENCHMARK(BM_SectionViewCached)->Unit(benchmark::kMicrosecond);

// The panel as it stands between edits: the cut from the cache, the
// profile held every 500 mm, the pointer resting over the plot.
void BM_StripPanelFrame(benchmark::State &state) {
    gui::test::PaintFrame ctx; // ends the frame it opened: each iteration opens its own
    ImGui::EndFrame();
    Layout plan = busy_plan();
    Profile &p = plan.terrain->profiles[0];
    for (double at = 0; at <= 30000; at += 500)
        p.heights.push_back(ProfilePoint{at, 60 + 20 * std::sin(at / 3000)});
    Editor e(std::move(plan));
    App &a = *e.app;
    a.tool = Tool::Terrain;
    a.strip.set_target(ProfileLine{0});
    ImGui::GetIO().MousePos = ImVec2(600, 700);
    std::size_t vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 570));
        ImGui::SetNextWindowSize(ImVec2(1200, 230));
        ImGui::Begin("###section-bench");
        strip_panel(a);
        vertices = static_cast<std::size_t>(ImGui::GetWindowDrawList()->VtxBuffer.Size);
        ImGui::End();
        ImGui::EndFrame();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::NewFrame(); // for the context's own EndFrame
}
BENCHMARK(BM_StripPanelFrame)->Unit(benchmark::kMillisecond);

} // namespace
