// The car system in the editor on a renderer-less ImGui context, over a
// plan of 300 guide edges (200 mm each) with 500 magnets, 20 IR modules of
// 4 LEDs and 50 trucks in the track-mode preview: one frame of the guide
// and car-system painters (with the vertices it made), picking among the
// magnets, and the magnets menu's fit check of 12 sequences.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/cars_edit.hpp"
#include "cv/tracklib/cars.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "plan_fixtures.hpp"
#include "ui/cars_ui.hpp"
#include "ui/painter.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

constexpr std::size_t kEdges = 300, kColumns = 20, kMagnets = 500, kModules = 20, kLeds = 4,
                      kTrucks = 50;
constexpr double kEdgeMm = 200, kRowMm = 150;

std::string edge_id(std::size_t i) {
    return "g" + std::to_string(i);
}

Layout guide_plan() {
    Layout l;
    l.settings.car_profile = "viessmann";
    for (std::size_t i = 0; i < kEdges; ++i) {
        const Vec2 at{static_cast<double>(i % kColumns) * kEdgeMm,
                      static_cast<double>(i / kColumns) * kRowMm};
        gui::test::add_straight(l, edge_id(i), at, at + Vec2{kEdgeMm, 0}).guide = true;
    }
    const char *codes[] = {"N", "SN", "SNN"};
    for (std::size_t i = 0; i < kMagnets; ++i) {
        Magnet m;
        m.id = "m" + std::to_string(i);
        m.edge = edge_id(i % kEdges);
        m.offset_mm = i < kEdges ? 20 : 120;
        m.lateral_mm = i % 2 ? -12 : 12;
        m.code = codes[i % 3];
        m.spacing_mm = 30;
        m.spacing_unlike_mm = 20;
        l.magnets.push_back(m);
    }
    const tracklib::IrModuleType &type =
        *tracklib::CarCatalogue::global().ir_module_type("viessmann8403");
    for (std::size_t i = 0; i < kModules; ++i) {
        const std::string edge = edge_id(i * 15);
        IrModule m = ir_module_from_type(type.for_layout(), "ir" + std::to_string(i),
                                         static_cast<std::uint16_t>(i + 1), edge, 100, 12, Dir::BtoA);
        while (m.outputs.size() < kLeds) {
            IrOutput o = m.outputs.front();
            o.name = "LED" + std::to_string(m.outputs.size() + 1);
            o.offset_mm = 40.0 * static_cast<double>(m.outputs.size());
            m.outputs.push_back(o);
        }
        for (IrState &s : m.states)
            s.sends.resize(kLeds);
        l.ir_modules.push_back(std::move(m));
    }
    return l;
}

struct CarPlan {
    CarPlan() {
        Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        app->appearance = Appearance::Light;
        app->replace_layout(guide_plan(), std::nullopt);
        const RoadVehicle type = *tracklib::CarCatalogue::global().road_vehicle("8018");
        for (std::size_t i = 0; i < kTrucks; ++i)
            app->place_car(type, edge_id(i * 6), 150, Dir::AtoB);
        app->car_selection.reset();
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
            const Magnet m = cars::model_magnet(p, edge_id(150), 60, 1, "", MagnetCode::from_known(code));
            benchmark::DoNotOptimize(cars::magnet_fit(app.layout(), m, gap));
            benchmark::DoNotOptimize(magnet_code_length(m));
        }
    state.counters["sequences"] = static_cast<double>(std::size(codes));
}
BENCHMARK(BM_MagnetsMenuFit)->Unit(benchmark::kMicrosecond);

} // namespace
