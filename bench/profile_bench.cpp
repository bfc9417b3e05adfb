// The grade profile and the benchwork overlay on a renderer-less ImGui
// context: one frame of the profile panel over a run of 400 nodes, and one
// frame of the overlay with 2,000 roadbed pieces and 1,000 risers, with the
// vertices each frame makes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "cv/testing/track.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/terrain/profile_panel.hpp"
#include "ui/windows/substructure_overlay.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

// n − 1 straights of 100 mm along x, rolling between 20 and 80 mm.
Layout rolling_run(std::size_t nodes) {
    Layout l;
    for (std::size_t i = 0; i < nodes; ++i)
        l.nodes.push_back(Node{"n" + std::to_string(i),
                               Vec3{100.0 * i, 0, 50 + 30 * std::sin(i / 20.0)}});
    for (std::size_t i = 1; i < nodes; ++i)
        l.edges.push_back(
            cv::test::straight("e" + std::to_string(i), l.nodes[i - 1], l.nodes[i], i));
    return l;
}

struct Editor {
    Editor() {
        Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
    }
    gui::test::FakePlatform platform;
    std::unique_ptr<App> app;
};

void BM_ProfilePanelFrame(benchmark::State &state) {
    gui::test::PaintFrame ctx;
    ImGui::EndFrame();
    Editor e;
    App &a = *e.app;
    a.replace_layout(rolling_run(static_cast<std::size_t>(state.range(0))), std::nullopt);
    a.tool = Tool::Grade;
    a.grade_view.edge = "e1";
    a.grade_view.from = "n0";
    a.grade_view.point = 10;
    std::size_t vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 700));
        ImGui::SetNextWindowSize(ImVec2(1500, 200));
        ImGui::Begin("###profile-bench");
        profile_panel(a);
        vertices = static_cast<std::size_t>(ImGui::GetWindowDrawList()->VtxBuffer.Size);
        ImGui::End();
        ImGui::EndFrame();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::NewFrame(); // for the context's own EndFrame
}
BENCHMARK(BM_ProfilePanelFrame)->Arg(400)->ArgName("nodes")->Unit(benchmark::kMillisecond);

// Pieces of 20 outline points each side in a grid, a riser under every
// other piece.
SubstructureCache benchwork(std::size_t pieces, std::size_t risers) {
    SubstructureCache c;
    for (std::size_t i = 0; i < pieces; ++i) {
        const double x = 400.0 * (i % 50), y = 200.0 * (i / 50);
        SubstructureCache::Piece p{"R" + std::to_string(i + 1), {}, {}};
        for (int k = 0; k < 20; ++k)
            p.outline.push_back({x + 15 * k, y});
        for (int k = 19; k >= 0; --k)
            p.outline.push_back({x + 15 * k, y + 60});
        for (int k = 0; k < 20; ++k)
            p.centre.push_back({x + 15 * k, y + 30});
        c.roadbed.push_back(std::move(p));
    }
    for (std::size_t i = 0; i < risers; ++i)
        c.risers.push_back({"S" + std::to_string(i + 1),
                            {400.0 * (i % 50) + 150, 200.0 * (i / 50) + 30}, 15.0 * i, 80});
    return c;
}

void BM_SubstructureOverlay(benchmark::State &state) {
    gui::test::PaintFrame ctx;
    ImGui::EndFrame();
    Editor e;
    App &a = *e.app;
    a.substructure = benchwork(2000, 1000);
    a.show_substructure = true;
    // Zoom in hundredths: 6 shows the whole 20 m × 8 m benchwork in the
    // 1200 × 800 frame, without labels; 50 a part of it, labelled.
    a.view = View{.pan = {0, 0}, .zoom = static_cast<float>(state.range(0)) / 100};
    std::size_t vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImDrawList &list = *ImGui::GetBackgroundDrawList();
        ui::Painter p(list, view::Mapping{a.view.pan, a.view.zoom, {0, 0}});
        substructure::draw_overlay(a, p, ImVec2(0, 0));
        vertices = static_cast<std::size_t>(list.VtxBuffer.Size);
        ImGui::EndFrame();
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::NewFrame();
}
BENCHMARK(BM_SubstructureOverlay)->Arg(6)->Arg(50)->ArgName("zoom100")->Unit(benchmark::kMillisecond);

} // namespace
