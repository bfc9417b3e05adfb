// One frame of the module end plates over a plan of 100 modules (10 × 10,
// each 1200 mm with FREMO plates, labels shown), beside the boards' own
// painting of the same plan as the measure it is held against.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "cv/edit/modules.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/canvas/painters/plan_marks.hpp"
#include "ui/modules/module_plates_ui.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

// The plan that both benchmarks paint, built through the editor's own command, so the modules come
// out as the wizard makes them.
struct Plan {
    Plan() {
        Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        app->appearance = Appearance::Light;
        for (int i = 0; i < 100; ++i) {
            edit::modules::ModuleWizard w;
            w.id = "module" + std::to_string(i + 1);
            w.name = "Module " + std::to_string(i + 1);
            w.profile_a = i % 2 ? "H0-2B00" : "H0-B96";
            w.profile_b = "H0-F96";
            w.size1 = 1200;
            // Ten to a row, by the rest and the whole part of i / 10: module 38, with i = 37,
            // lands at (10500, 2400).
            const Vec2 at{(i % 10) * 1500.0, (i / 10) * 800.0};
            // Stops the whole run, since a plan with fewer modules would give times that look good
            // and mean nothing.
            if (!app->apply(edit::modules::new_module_command(w, at)).ok())
                std::abort();
        }
        app->show_plate_labels = true;
    }
    // Static, so the paint functions below can name it without holding a `Plan`.
    static constexpr ScreenRect kRect{0, 0, 1500, 950};
    const view::Mapping mapping{{-1000, -500}, 0.09f, {0, 0}};
    // Declared before `app`, which is given a reference to it: members are destroyed in reverse
    // order, so the platform outlives the app.
    test::FakePlatform platform;
    std::unique_ptr<App> app;
};

template <class F> void frame_loop(benchmark::State &state, F &&paint) {
    test::PaintFrame ctx;
    // Closes the frame that `ctx` has left open, because the loop opens and closes one of its own
    // each time.
    ImGui::EndFrame();
    Plan plan;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImDrawList &list = *ImGui::GetBackgroundDrawList();
        ui::Painter p(list, plan.mapping);
        paint(*plan.app, p);
        // Reading the vertex count keeps the painting from being optimised away.
        benchmark::DoNotOptimize(list.VtxBuffer.Size);
        ImGui::EndFrame();
    }
    // Opens a frame again, so that `ctx` is destroyed in the state it was made in.
    ImGui::NewFrame();
}

void BM_ModulePlates(benchmark::State &state) {
    frame_loop(state,
               [](App &ed, ui::Painter &p) { canvas::draw_module_plates(ed, p, Plan::kRect); });
}
BENCHMARK(BM_ModulePlates)->Unit(benchmark::kMicrosecond);

void BM_ModuleBoards(benchmark::State &state) {
    frame_loop(state, [](App &ed, ui::Painter &p) { paint_boards(ed, p, Plan::kRect); });
}
BENCHMARK(BM_ModuleBoards)->Unit(benchmark::kMicrosecond);

} // namespace
