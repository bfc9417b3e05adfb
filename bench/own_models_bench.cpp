// The own-models window's previews on a renderer-less ImGui context: one
// frame painting a shaded model of 60,000 triangles (a closed tube, so the
// depth order matters) into a 240 × 240 point preview, seen from above and
// from the front, its depth order and painted shape made once as the
// window caches them; a model of 240,000 triangles shows the preview's cap
// holds the frame; and the depth order and shape themselves, made again
// when the import's settings change. Five Add + Cancel of a 300 MB OBJ,
// and of a large COLLADA file, as a user clicks them: the memory the editor
// holds at most meanwhile, the model readers left running, and the time
// until the last read has ended.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "app/app.hpp"
#include "app/windows/own_models.hpp"
#include "cv/mesh/formats.hpp"
#include "cv/mesh/mesh.hpp"
#include "cv/testing/temp_dir.hpp"
#include "harness/fake_platform.hpp"
#include "harness/paint_frame.hpp"
#include "ui/windows/own_models_ui.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

// A tube of `rings` × `around` quads, radius 20 mm, 120 mm high, leaning
// and waved so that no two triangles share a depth key: 2 · rings · around
// triangles.
mesh::Mesh tube(std::uint32_t rings, std::uint32_t around) {
    mesh::Mesh m;
    for (std::uint32_t r = 0; r <= rings; ++r)
        for (std::uint32_t a = 0; a < around; ++a) {
            const double t = 2 * std::numbers::pi * a / around;
            const double z = 120.0 * r / rings;
            const double radius = 20 + 2 * std::sin(7 * t + z / 9);
            m.points.push_back({radius * std::cos(t) + z / 10, radius * std::sin(t), z});
        }
    for (std::uint32_t r = 0; r < rings; ++r)
        for (std::uint32_t a = 0; a < around; ++a) {
            const std::uint32_t p = r * around + a, q = r * around + (a + 1) % around;
            m.triangles.push_back({p, q, q + around});
            m.triangles.push_back({p, q + around, p + around});
        }
    return m;
}

constexpr ScreenRect kRect{100, 100, 240, 240};
constexpr std::array<float, 3> kColour{0.62f, 0.64f, 0.68f};

// Arguments: rings (× 200 around), seen from above (1) or the front (0).
void BM_PreviewFrame(benchmark::State &state) {
    gui::test::PaintFrame ctx; // ends the frame it opened: each iteration opens its own
    ImGui::EndFrame();
    const mesh::Mesh m = tube(static_cast<std::uint32_t>(state.range(0)), 200);
    const bool from_above = state.range(1) != 0;
    const own_models::PreviewShape shape =
        own_models::preview_shape(m, own_models::depth_order(m, from_above), from_above);
    std::size_t vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImDrawList &list = ctx.list();
        own_models::draw_preview(list, shape, kRect, kColour);
        vertices = static_cast<std::size_t>(list.VtxBuffer.Size);
        ImGui::EndFrame();
    }
    state.counters["triangles"] = static_cast<double>(m.triangles.size());
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::NewFrame(); // for the context's own EndFrame
}
BENCHMARK(BM_PreviewFrame)
    ->ArgsProduct({{150, 600}, {1, 0}})
    ->ArgNames({"rings", "above"})
    ->Unit(benchmark::kMillisecond);

void BM_PreviewDepthOrder(benchmark::State &state) {
    const mesh::Mesh m = tube(150, 200);
    for (auto _ : state)
        benchmark::DoNotOptimize(own_models::depth_order(m, true));
    state.counters["triangles"] = static_cast<double>(m.triangles.size());
}
BENCHMARK(BM_PreviewDepthOrder)->Unit(benchmark::kMillisecond);

// The front view's shape of a depth order made once, for 60,000 and
// 240,000 triangles.
void BM_PreviewShape(benchmark::State &state) {
    const mesh::Mesh m = tube(static_cast<std::uint32_t>(state.range(0)), 200);
    const std::vector<std::uint32_t> order = own_models::depth_order(m, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(own_models::preview_shape(m, order, false));
    state.counters["triangles"] = static_cast<double>(m.triangles.size());
}
BENCHMARK(BM_PreviewShape)->Arg(150)->Arg(600)->ArgName("rings")->Unit(benchmark::kMillisecond);

// A 300 MB OBJ of 4 million points and 6 million triangles, written once.
const std::filesystem::path &large_obj() {
    static cv::test::TempDir dir;
    static const std::filesystem::path file = [] {
        const std::filesystem::path p = dir.path() / "large.obj";
        std::ofstream out(p, std::ios::binary);
        std::string chunk;
        char line[96];
        constexpr std::uint32_t kPoints = 4'000'000, kFaces = 6'000'000;
        for (std::uint32_t i = 0; i < kPoints; ++i) {
            chunk.append(line, static_cast<std::size_t>(std::snprintf(
                                   line, sizeof line, "v %.6f %.6f %.6f\n", 1234.5 + i * 1e-3,
                                   2345.25 + (i % 977) * 0.37, 345.125 + (i % 613) * 0.71)));
            if (chunk.size() > (1u << 20))
                out << chunk, chunk.clear();
        }
        for (std::uint32_t i = 0; i < kFaces; ++i) {
            const std::uint32_t a = 1 + i % (kPoints - 2);
            chunk.append(line, static_cast<std::size_t>(std::snprintf(
                                   line, sizeof line, "f %u %u %u\n", a, a + 1, a + 2)));
            if (chunk.size() > (1u << 20))
                out << chunk, chunk.clear();
        }
        out << chunk;
        return p;
    }();
    return file;
}

// A 55 MB COLLADA grid of 810,000 points and 1.6 million triangles, which
// the model reader's child takes seconds over.
const std::filesystem::path &large_dae() {
    static cv::test::TempDir dir;
    static const std::filesystem::path file = [] {
        const std::filesystem::path p = dir.path() / "large.dae";
        constexpr std::uint32_t n = 900;
        std::string points, corners;
        char word[64];
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x)
                points.append(word, static_cast<std::size_t>(
                                        std::snprintf(word, sizeof word, "%.4f %.4f %.4f ", x * 0.1,
                                                      y * 0.1, ((x * 7 + y * 3) % 11) * 0.01)));
        for (std::uint32_t y = 0; y + 1 < n; ++y)
            for (std::uint32_t x = 0; x + 1 < n; ++x) {
                const std::uint32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
                corners.append(word,
                               static_cast<std::size_t>(std::snprintf(
                                   word, sizeof word, "%u %u %u %u %u %u ", a, b, c, b, d, c)));
            }
        points.pop_back();
        corners.pop_back();
        const std::string floats = std::to_string(3 * n * n),
                          triangles = std::to_string(2 * (n - 1) * (n - 1));
        std::ofstream(p, std::ios::binary)
            << R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit name="mm" meter="0.001"/><up_axis>Y_UP</up_axis></asset>
<library_geometries><geometry id="g"><mesh><source id="gp"><float_array id="ga" count=")"
            << floats << "\">" << points
            << R"(</float_array><technique_common><accessor source="#ga" count=")" << n * n
            << R"(" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source><vertices id="gv"><input semantic="POSITION" source="#gp"/></vertices><triangles count=")"
            << triangles << R"("><input semantic="VERTEX" source="#gv" offset="0"/><p>)" << corners
            << R"(</p></triangles></mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
        return p;
    }();
    return file;
}

// Resident memory (VmRSS) or its peak since the last reset (VmHWM), MB.
double status_mb(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string word;
    while (in >> word)
        if (word == key) {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
    return 0;
}

// This process's children that run the model reader.
int readers_running() {
    int count = 0;
    const std::string parent = std::to_string(getpid());
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string pid, comm, run_state, ppid;
        if (in >> pid >> comm >> run_state >> ppid && ppid == parent && comm == "(cv-model-read)" &&
            run_state != "Z")
            ++count;
    }
    return count;
}

// Argument: the OBJ read in this process (0) or the COLLADA file read by
// the model reader (1). Counters: the memory held at most and at the end
// beyond what was held before, the readers still running a second after
// the last Cancel, and the time from the last Cancel until every read has
// ended (at least that second).
void BM_ReadsCancelled(benchmark::State &state) {
    const bool collada = state.range(0) != 0;
    const std::filesystem::path &file = collada ? large_dae() : large_obj();
    mesh::formats::set_model_reader(CV_MODEL_READER);
    gui::test::FakePlatform platform;
    Args args;
    args.no_start = true;
    App app(platform, args, nullptr);
    double peak = 0, resident = 0, ending = 0;
    int left = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again here
        const double before = status_mb("VmRSS:");
        for (int i = 0; i < 5; ++i) {
            own_models::start_read(app, file, 87);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            own_models::cancel_read(app.windows_jobs());
        }
        const auto cancelled = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        left = readers_running();
        while (jobs_running() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ending =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cancelled)
                .count();
        peak = status_mb("VmHWM:") - before;
        resident = status_mb("VmRSS:") - before;
    }
    state.counters["peak_mb"] = peak;
    state.counters["left_mb"] = resident;
    state.counters["readers_left"] = left;
    state.counters["end_ms"] = ending;
}
BENCHMARK(BM_ReadsCancelled)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("collada")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
