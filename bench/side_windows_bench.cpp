// Frames of the windows beside the plan, drawn on an ImGui context without a
// renderer: the parts window over 10,000 edges (the bill of materials is
// made every frame), the problems panel with 5,000 issues, and the design
// rules window on a cached check of 20 rules with 200 violations each.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "cv/edit/drc.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "track_rows.hpp"
#include "ui/windows/parts_window.hpp"
#include "ui/windows/problems_ui.hpp"
#include "ui/windows/rules_window.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

// Draws `window` on a fresh App until timed, then once per iteration; the
// harness's driver holds the ImGui context without a renderer.
void frames_of(benchmark::State &state, Layout layout, const std::function<void(App &)> &prepare,
               const std::function<void(App &)> &window) {
    (void)tracklib::Library::global();
    cv::test::TempConfig config;
    gui::test::FakePlatform platform;
    gui::Args args;
    args.no_start = true;
    args.port = 0;
    gui::App app(platform, args, nullptr);
    app.replace_layout(std::move(layout), std::nullopt);
    gui::test::Driver driver(app, ImVec2{1400, 900});
    driver.ui.probe = nullptr; // what a user's frame has
    prepare(app);
    auto frame = [&] {
        ImGui::NewFrame();
        window(app);
        ImGui::Render();
    };
    frame();
    frame();
    for (auto _ : state)
        frame();
}

void BM_PartsWindowFrame(benchmark::State &state) {
    frames_of(
        state, bench::rows_of_track(100), [](App &ed) { ed.parts_open = true; },
        [](App &ed) { ui::parts_window(ed); });
}
BENCHMARK(BM_PartsWindowFrame)->Unit(benchmark::kMillisecond);

void BM_ProblemsPanelFrame(benchmark::State &state) {
    frames_of(
        state, Layout{},
        [](App &ed) {
            ed.issues.clear();
            for (int i = 0; i < 5000; ++i) {
                const Severity s = i % 3 == 0 ? Severity::contradiction : i % 3 == 1 ? Severity::warning : Severity::hint;
                ed.issues.push_back(
                    Issue::make(s, "e" + std::to_string(i), "open end at node n" + std::to_string(i)));
            }
            ed.problems_open = true;
        },
        [](App &ed) {
            ImGui::Begin("problems");
            ui::problems_panel(ed);
            ImGui::End();
        });
}
BENCHMARK(BM_ProblemsPanelFrame)->Unit(benchmark::kMillisecond);

void BM_RulesWindowCachedFrame(benchmark::State &state) {
    frames_of(
        state, Layout{},
        [](App &ed) {
            auto result = std::make_shared<edit::drc::GroupResult>();
            result->set_id = "nem";
            result->set_name = "NEM";
            for (int r = 0; r < 20; ++r) {
                edit::drc::RuleResult rr;
                rr.rule.kind = edit::drc::RuleKind::min_radius;
                rr.scope = "layout";
                rr.limit = "360 mm";
                rr.rule_index = static_cast<std::size_t>(r);
                for (int v = 0; v < 200; ++v)
                    rr.violations.push_back(edit::drc::Violation{
                        "e" + std::to_string(v), Vec3{v * 10.0, r * 10.0, 0}, 300, 360,
                        "radius 300 mm below 360 mm on e" + std::to_string(v)});
                result->results.push_back(std::move(rr));
            }
            ed.rules_check.emplace(ed.layout_revision, std::move(result));
            ed.rules_open = true;
        },
        [](App &ed) { ui::rules_window(ed); });
}
BENCHMARK(BM_RulesWindowCachedFrame)->Unit(benchmark::kMillisecond);

} // namespace
