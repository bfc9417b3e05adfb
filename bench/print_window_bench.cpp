// The editor's frame while the print window makes a 1:1 sheet of a plan of
// 20,000 pieces on its worker: what a user waits for from one frame to the
// next (the frame's logic and the print window; the canvas costs what it
// costs without a drawing), and for a viewer's "state" query to be
// answered, while the drawing is under way. Drawn on an ImGui context
// without a renderer.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "app/windows/print_edit.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "once.hpp"
#include "track_rows.hpp"
#include "ui/windows/print_ui.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

struct Editor {
    cv::test::TempConfig config;
    gui::test::FakePlatform platform;
    std::optional<gui::App> app;
    std::optional<gui::test::Driver> driver;
    Editor() {
        (void)tracklib::Library::global();
        gui::Args args;
        args.no_start = true;
        args.port = gui::test::free_port();
        app.emplace(platform, args, nullptr);
        // Run once in the test command, 20 rows (2,000 pieces): the sheet's
        // job ends with the editor, and under the sanitizers that of 200
        // rows took most of a minute a row.
        app->replace_layout(bench::rows_of_track(cv::bench_once::once() ? 20 : 200), std::nullopt);
        open_print(*app, true);
        driver.emplace(*app, ImVec2{1400, 900});
        driver->ui.probe = nullptr; // what a user's frame has
        frame();
        frame();
        print_copy_shop_sheet(*app);
    }
    void frame() {
        ImGui::NewFrame();
        app->logic();
        print_ui::window(*app);
        ImGui::Render();
    }
    // The drawing let go unwritten before the editor goes.
    ~Editor() {
        platform.answers.push_back(std::optional<Path>{});
        finish_print_job(*app);
        driver.reset();
    }
};

void BM_FrameWhileA1To1SheetIsMade(benchmark::State &state) {
    Editor e;
    std::int64_t pending = 0;
    for (auto _ : state) {
        e.frame();
        pending += e.app->print_job ? 1 : 0;
    }
    state.counters["frames_with_the_job_pending"] = static_cast<double>(pending);
}
BENCHMARK(BM_FrameWhileA1To1SheetIsMade)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(cv::bench_once::iterations(100));

void BM_ViewerStateWhileA1To1SheetIsMade(benchmark::State &state) {
    Editor e;
    gui::test::LineClient viewer(e.app->sim_server->listen_addr->port);
    viewer.send(R"({"type":"Hello","client":"b","version":1,"role":"viewer"})");
    for (int i = 0; i < 5; ++i)
        e.frame();
    while (viewer.poll_line()) {
    }
    std::int64_t pending = 0;
    for (auto _ : state) {
        viewer.send(R"({"type":"Query","what":"state"})");
        for (bool answered = false; !answered;) {
            e.frame();
            while (auto line = viewer.poll_line())
                answered = answered || line->find("\"QueryResult\"") != std::string::npos;
        }
        pending += e.app->print_job ? 1 : 0;
    }
    state.counters["answers_with_the_job_pending"] = static_cast<double>(pending);
}
BENCHMARK(BM_ViewerStateWhileA1To1SheetIsMade)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(cv::bench_once::iterations(50));

} // namespace

