// The parts palette's work in every frame: the scan of all track systems
// for a search word (with the part texts kept from earlier frames, and in
// the first frame), one system searched and unsearched, the set of part
// numbers a plan of 10,000 track edges uses, and a whole palette frame on
// a context without a renderer.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "app/app.hpp"
#include "app/palette/palette.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/fake_platform.hpp"
#include "ui/core/context.hpp"
#include "ui/palette/palette.hpp"
#include "ui/widgets/style.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

std::vector<std::string> all_systems(const tracklib::Library &lib) {
    std::vector<std::string> out;
    for (const auto &s : lib.systems())
        out.push_back(s.system);
    return out;
}

void BM_SearchAllSystems(benchmark::State &state) {
    const tracklib::Library &lib = tracklib::Library::global();
    const std::vector<std::string> systems = all_systems(lib);
    const std::vector<std::string> words = search_words("weiche");
    PaletteIndex index; // as the App keeps it between frames
    (void)palette_items(index, lib, true, words, kAllCategories, false, {}, systems);
    std::size_t found = 0;
    for (auto _ : state) {
        auto items = palette_items(index, lib, true, words, kAllCategories, false, {}, systems);
        found = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["systems"] = static_cast<double>(systems.size());
    state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchAllSystems)->Unit(benchmark::kMicrosecond);

// The first frame of a search: every system's texts lower-cased anew.
void BM_SearchAllSystemsFirstFrame(benchmark::State &state) {
    const tracklib::Library &lib = tracklib::Library::global();
    const std::vector<std::string> systems = all_systems(lib);
    const std::vector<std::string> words = search_words("weiche");
    for (auto _ : state) {
        auto items = palette_items(lib, true, words, kAllCategories, false, {}, systems);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_SearchAllSystemsFirstFrame)->Unit(benchmark::kMicrosecond);

void BM_OneSystemSearched(benchmark::State &state) {
    const tracklib::Library &lib = tracklib::Library::global();
    const std::vector<std::string> systems{"Maerklin H0 C"};
    const std::vector<std::string> words = search_words("weiche");
    PaletteIndex index;
    std::size_t found = 0;
    for (auto _ : state) {
        auto items = palette_items(index, lib, true, words, kAllCategories, false, {}, systems);
        found = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_OneSystemSearched)->Unit(benchmark::kMicrosecond);

void BM_OneSystemUnsearched(benchmark::State &state) {
    const tracklib::Library &lib = tracklib::Library::global();
    const std::vector<std::string> systems{"Maerklin H0 C"};
    PaletteIndex index;
    for (auto _ : state) {
        auto items = palette_items(index, lib, false, {}, kAllCategories, false, {}, systems);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_OneSystemUnsearched)->Unit(benchmark::kMicrosecond);

void BM_PlanPartNumbers(benchmark::State &state) {
    Layout l;
    const char *parts[] = {"24188", "24130", "24230", " 24612 ", "24071"};
    for (std::size_t i = 0; i < 10000; ++i) {
        Edge e;
        e.id = "e" + std::to_string(i);
        e.source.part_no = parts[i % 5];
        l.edges.push_back(std::move(e));
    }
    for (auto _ : state) {
        auto numbers = plan_part_numbers(l);
        benchmark::DoNotOptimize(numbers);
    }
}
BENCHMARK(BM_PlanPartNumbers)->Unit(benchmark::kMicrosecond);

// The palette panel in a window tall enough to show every "Maerklin H0 C"
// tile, on an ImGui context without a renderer: the layout and drawing
// lists of one frame.
void BM_PaletteFrame(benchmark::State &state) {
    (void)tracklib::Library::global();
    ImGuiContext *ctx = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(400, 20000);
    io.DeltaTime = 1.0f / 60.0f;
    gui::ui::Context ui;
    gui::ui::install(ui);
    gui::style::setup(false, 1.0f);
    {
        gui::test::FakePlatform platform;
        gui::Args args;
        args.no_start = true;
        args.port = 0;
        gui::App app(platform, args, nullptr);
        auto frame = [&] {
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(io.DisplaySize);
            ImGui::Begin("palette", nullptr, ImGuiWindowFlags_NoDecoration);
            gui::ui::palette_panel(app);
            ImGui::End();
            ImGui::Render();
        };
        frame();
        frame();
        std::size_t vertices = 0;
        for (auto _ : state) {
            frame();
            vertices = static_cast<std::size_t>(ImGui::GetDrawData()->TotalVtxCount);
        }
        state.counters["vertices"] = static_cast<double>(vertices);
    }
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_PaletteFrame)->Unit(benchmark::kMicrosecond);

} // namespace
