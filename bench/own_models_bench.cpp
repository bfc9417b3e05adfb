// The own-models window's previews on a renderer-less ImGui context: one
// frame painting a shaded model of 60,000 triangles (a closed tube, so the
// depth order matters) into a 240 × 240 point preview, seen from above and
// from the front, its depth order and painted shape made once as the
// window caches them; a model of 240,000 triangles shows the preview's cap
// holds the frame; and the depth order and shape themselves, made again
// when the import's settings change.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include <imgui.h>

#include "app/windows/own_models.hpp"
#include "cv/mesh/mesh.hpp"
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
    test::PaintFrame ctx; // ends the frame it opened: each iteration opens its own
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

} // namespace
