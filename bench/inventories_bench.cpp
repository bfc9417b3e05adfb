// The inventories window's frame: every frame lists and reads all
// inventory files, sorts the shown items and looks each up in the library.
// 30 inventories of 200 items each in a configuration folder of the
// benchmark's own, drawn on an ImGui context without a renderer.

#include <benchmark/benchmark.h>

#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/fake_platform.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/windows/inventories_window.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

edit::Inventory filled(std::size_t n) {
    const char *parts[] = {"24188", "24130", "24230", "24612", "24071"};
    edit::Inventory inv;
    for (std::size_t i = 0; i < n; ++i)
        inv.set("Maerklin H0 C", std::string(parts[i % 5]) + "-" + std::to_string(i),
                static_cast<std::uint32_t>(1 + i % 9), i % 2 ? std::optional<double>(2.5) : std::nullopt);
    return inv;
}

void BM_InventoriesWindowFrame(benchmark::State &state) {
    (void)tracklib::Library::global();
    cv::test::TempConfig config;
    for (int k = 0; k < 30; ++k)
        if (!edit::Inventory::create_named(filled(200), "Stock " + std::to_string(k)).ok()) {
            state.SkipWithError("cannot write the inventories");
            return;
        }
    if (!filled(200).save().ok()) { // the own inventory, shown
        state.SkipWithError("cannot write the own inventory");
        return;
    }
    ImGuiContext *ctx = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1400, 900);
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
        inventories::open_inventories(app);
        auto frame = [&] {
            ImGui::NewFrame();
            inventories::window(app);
            ImGui::Render();
        };
        frame();
        frame();
        for (auto _ : state)
            frame();
        state.counters["items"] = static_cast<double>(app.inventory.items.size());
    }
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_InventoriesWindowFrame)->Unit(benchmark::kMillisecond);

} // namespace
