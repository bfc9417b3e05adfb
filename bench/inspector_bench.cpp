// The inspector's side of a frame without a window: the inspector and the
// selection toolbar with 500 selected pieces of a 5,000-edge plan, the
// layers panel with 30 layers over 10,000 edges, and the plan settings'
// body; each drawn alone into a window of the renderer-less context.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "app/app.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "plan_fixtures.hpp"
#include "ui/inspector/inspector.hpp"
#include "ui/inspector/properties_ui.hpp"
#include "ui/plan_objects/layers_ui.hpp"
#include "ui/inspector/selection_toolbar.hpp"
#include "ui/widgets/kit.hpp"

namespace {

using namespace cv;
using cv::gui::App;

// Members are destroyed in reverse order, so the driver goes before the app it was built on, and
// the app before its platform. Keep platform declared first.
struct Editor {
    gui::test::FakePlatform platform;
    std::unique_ptr<App> app;
    std::unique_ptr<gui::test::Driver> driver;
    explicit Editor(Layout layout) {
        (void)tracklib::Library::global();
        gui::Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        // The plan goes in before the driver is built and before a benchmark's loop starts, so
        // loading it is not part of the measured time.
        app->replace_layout(std::move(layout), std::nullopt);
        driver = std::make_unique<gui::test::Driver>(*app);
        driver->ui.probe = nullptr; // what a user's frame has
    }
    // One frame drawing `body` alone.
    template <class Body> void frame(Body body) {
        ImGui::NewFrame();
        // Position and size apply to the next Begin only, so they are set again in every frame.
        // The fixed 400 by 900 area keeps layout and clipping equal between iterations.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 900));
        ImGui::Begin("bench");
        body();
        ImGui::End();
        // Render closes the frame and builds the draw lists, so that work is timed along with the
        // body although nothing is put on a screen.
        ImGui::Render();
    }
};

// Selects nothing itself: the selection belongs to the app and is filled by select_first once the
// Editor exists.
Layout selected_plan(std::size_t edges) {
    return gui::test::chain(edges);
}

void select_first(App &ed, std::size_t n) {
    ed.selected_edges.clear();
    // Edge ids are counted from 1, so n = 500 selects e1 to e500.
    for (std::size_t i = 1; i <= n; ++i)
        ed.selected_edges.insert("e" + std::to_string(i));
}

void BM_InspectorShow(benchmark::State &state) {
    Editor ed(selected_plan(5000));
    select_first(*ed.app, 500);
    for (auto _ : state)
        ed.frame([&] { gui::inspector::show(*ed.app); });
    state.counters["selected"] = double(ed.app->selected_edges.size());
}
BENCHMARK(BM_InspectorShow)->Unit(benchmark::kMillisecond);

void BM_SelectionToolbar(benchmark::State &state) {
    Editor ed(selected_plan(5000));
    select_first(*ed.app, 500);
    for (auto _ : state)
        ed.frame([&] { gui::ui::selection_bar(*ed.app); });
}
BENCHMARK(BM_SelectionToolbar)->Unit(benchmark::kMillisecond);

void BM_LayersPanel(benchmark::State &state) {
    Layout l = selected_plan(10000);
    for (int i = 0; i < 30; ++i) {
        Layer layer;
        layer.name = "L" + std::to_string(i + 1);
        l.layers.push_back(layer);
    }
    // Deals the edges out in turn: edge 0 goes to L1, edge 29 to L30, edge 30 to L1 again. With
    // 10,000 edges L1 to L10 get 334 each and the others 333. The names must match those made in
    // the loop above.
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        l.edges[i].layer = "L" + std::to_string(i % 30 + 1);
    Editor ed(std::move(l));
    for (auto _ : state)
        ed.frame([&] { gui::ui::layers_panel(*ed.app); });
}
BENCHMARK(BM_LayersPanel)->Unit(benchmark::kMillisecond);

void BM_PropsBody(benchmark::State &state) {
    Editor ed(selected_plan(500));
    for (auto _ : state)
        ed.frame([&] { cv::gui::ui::props_body(*ed.app, 0); });
}
BENCHMARK(BM_PropsBody)->Unit(benchmark::kMicrosecond);

} // namespace
