// The canvas tools' work per pointer movement of a move drag: end snapping
// of 200 moving pieces (400 open ends) against 5,000 fixed open ends, and
// the whole frame of the move (snap, facing-end guides, parallel guides
// with their spacing snap) over the same plan. The moving pieces run
// 47 mm beside rows of fixed track, so every frame finds guides and snaps
// to a spacing without the end pull ending it early.

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "app/canvas/track/drag.hpp"
#include "app/canvas/track/guides.hpp"
#include "app/canvas/track/snap.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/geom.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

constexpr std::size_t kFixedRows = 50, kFixedPerRow = 50;  // 2,500 pieces, 5,000 ends
constexpr std::size_t kMovingRows = 4, kMovingPerRow = 50; // 200 pieces
constexpr double kPitch = 110, kRow = 100, kBeside = 47;

void add_piece(Layout &l, const std::string &id, Vec2 from, Vec2 to, std::size_t piece) {
    l.nodes.push_back({id + ".a", {from.x, from.y, 0}});
    l.nodes.push_back({id + ".b", {to.x, to.y, 0}});
    Edge e;
    e.id = id;
    e.a = id + ".a";
    e.b = id + ".b";
    e.geometry = Straight{from, to};
    e.length_mm = Vec2::distance(from, to);
    e.source.index = piece;
    e.source.part_no = "2200";
    l.edges.push_back(std::move(e));
}

struct Scene {
    Layout layout;
    std::set<std::string> group;
    std::vector<tools::TrackSample> samples;
    Drag::Move move;
};

const Scene &scene() {
    static const Scene s = [] {
        Scene out;
        std::size_t piece = 1;
        for (std::size_t r = 0; r < kFixedRows; ++r)
            for (std::size_t k = 0; k < kFixedPerRow; ++k) {
                const Vec2 a{static_cast<double>(k) * kPitch, static_cast<double>(r) * kRow};
                add_piece(out.layout, "f" + std::to_string(piece), a, a + Vec2{100, 0}, piece);
                ++piece;
            }
        for (std::size_t r = 0; r < kMovingRows; ++r)
            for (std::size_t k = 0; k < kMovingPerRow; ++k) {
                const Vec2 a{static_cast<double>(k) * kPitch + 5,
                             static_cast<double>(r) * kRow + kBeside};
                const std::string id = "m" + std::to_string(piece);
                add_piece(out.layout, id, a, a + Vec2{100, 0}, piece);
                out.group.insert(id);
                ++piece;
            }
        tidy_nodes(out.layout);
        out.samples = tools::track_samples_except(out.layout, out.group);
        out.move = move_drag(out.layout, out.group, false, Vec2{0, 0}, out.samples);
        return out;
    }();
    return s;
}

void BM_MoveSnap(benchmark::State &state) {
    const Drag::Move &m = scene().move;
    std::size_t i = 0;
    for (auto _ : state) {
        const Vec2 offset{0.1 * static_cast<double>(i++ % 7), 0};
        auto snap = move_snap(m.moving_ends, m.fixed_ends, m.fixed_grid, m.plate_points,
                              m.end_plates, offset, 48.0);
        benchmark::DoNotOptimize(snap);
    }
    state.counters["moving_ends"] = static_cast<double>(m.moving_ends.size());
    state.counters["fixed_ends"] = static_cast<double>(m.fixed_ends.size());
}
BENCHMARK(BM_MoveSnap)->Unit(benchmark::kMillisecond);

void BM_MoveFrame(benchmark::State &state) {
    const Scene &s = scene();
    Drag::Move m = s.move;
    std::optional<DragGuides> guides;
    std::size_t i = 0;
    for (auto _ : state) {
        const Vec2 offset{0.1 * static_cast<double>(i++ % 7), 0.5};
        move_step(m, s.layout, s.samples, offset, 1.0, guides);
        benchmark::DoNotOptimize(guides);
    }
    state.counters["marks"] = guides ? static_cast<double>(guides->marks.size()) : 0;
    state.counters["samples"] = static_cast<double>(s.samples.size());
}
BENCHMARK(BM_MoveFrame)->Unit(benchmark::kMillisecond);

} // namespace
