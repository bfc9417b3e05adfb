// Track edits on a large plan, each through the edit frame with its copy of
// the layout: moving a piece with its strand, joining an end to it, and the
// track path from one end of the plan to the other. Aim: each under 5 ms.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "ops/transform.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"
#include "ratios.hpp"

namespace {

using namespace cv;

// 100 rows of 100 straights of 100 mm, each row joined to the next by a
// link at alternate ends: one strand of 10,099 edges from "e0_0" to
// "e99_99", with "x", a loose straight, 3 mm beyond its last end. Other
// numbers of rows make longer or shorter strands.
Layout snake(int rows = 100) {
    Layout l;
    auto node = [](int row, int i) { return "n" + std::to_string(row) + "_" + std::to_string(i); };
    auto at = [](int row, int i) {
        double x = row % 2 == 0 ? i * 100.0 : (100 - i) * 100.0;
        return Vec2{x, row * 60.0};
    };
    auto straight = [&](std::string id, std::string a, std::string b, Vec2 from, Vec2 to,
                        std::size_t index) {
        Edge e;
        e.id = std::move(id);
        e.a = std::move(a);
        e.b = std::move(b);
        e.geometry = Straight{from, to};
        e.length_mm = Vec2::distance(from, to);
        e.source.part_no = "24188";
        e.source.index = index;
        l.edges.push_back(std::move(e));
    };
    std::size_t index = 0;
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i <= 100; ++i) {
            Vec2 p = at(row, i);
            l.nodes.push_back(Node{node(row, i), {p.x, p.y, 0}});
        }
        for (int i = 0; i < 100; ++i)
            straight("e" + std::to_string(row) + "_" + std::to_string(i), node(row, i),
                     node(row, i + 1), at(row, i), at(row, i + 1), ++index);
        if (row > 0)
            straight("link" + std::to_string(row), node(row - 1, 100), node(row, 0),
                     at(row - 1, 100), at(row, 0), ++index);
    }
    Vec2 end = at(rows - 1, 100);
    l.nodes.push_back(Node{"x1", {end.x - 3, end.y, 0}});
    l.nodes.push_back(Node{"x2", {end.x - 103, end.y, 0}});
    straight("x", "x1", "x2", {end.x - 3, end.y}, {end.x - 103, end.y}, ++index);
    tidy_nodes(l);
    return l;
}

const Layout &plan() {
    static const Layout l = snake();
    return l;
}

// Strands of 25 and 400 rows beside the base's 100.
void move_with_strand(benchmark::State &state, const Layout &plan, int rows) {
    Layout l = plan;
    const edit::Extensions ext;
    const auto &lib = tracklib::Library::global();
    const edit::EditCommand c(edit::Move{{"e" + std::to_string(rows / 2) + "_50"}, 1, 0, 0, true});
    for (auto _ : state) {
        auto r = edit::apply_command(l, lib, ext, c);
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(l.edges.size()));
}
void BM_MoveWithStrand_quarter(benchmark::State &state) { move_with_strand(state, snake(25), 25); }
void BM_MoveWithStrand(benchmark::State &state) { move_with_strand(state, plan(), 100); }
void BM_MoveWithStrand_x4(benchmark::State &state) { move_with_strand(state, snake(400), 400); }
BENCHMARK(BM_MoveWithStrand_quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveWithStrand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveWithStrand_x4)->Unit(benchmark::kMillisecond);

void BM_JoinFreeStrand(benchmark::State &state) {
    const edit::Extensions ext;
    const auto &lib = tracklib::Library::global();
    const edit::EditCommand c(edit::Join{{"e99_99", End::B}, {"x", End::A}});
    for (auto _ : state) {
        state.PauseTiming();
        Layout l = plan();
        state.ResumeTiming();
        auto r = edit::apply_command(l, lib, ext, c);
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_JoinFreeStrand)->Unit(benchmark::kMillisecond);

void edges_between(benchmark::State &state, const Layout &l, int rows) {
    const std::string last = "e" + std::to_string(rows - 1) + "_99";
    for (auto _ : state) {
        auto r = edit::transform::edges_between(l, "e0_0", last);
        if (!r)
            state.SkipWithError("no route");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(l.edges.size()));
}
void BM_EdgesBetween_quarter(benchmark::State &state) { edges_between(state, snake(25), 25); }
void BM_EdgesBetween(benchmark::State &state) { edges_between(state, plan(), 100); }
void BM_EdgesBetween_x4(benchmark::State &state) { edges_between(state, snake(400), 400); }
BENCHMARK(BM_EdgesBetween_quarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgesBetween)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgesBetween_x4)->Unit(benchmark::kMillisecond);


// For scale: the copy of the plan that every edit's frame makes.
void BM_CopyPlan(benchmark::State &state) {
    for (auto _ : state) {
        Layout l = plan();
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_CopyPlan)->Unit(benchmark::kMillisecond);

void BM_ConnectedTrack(benchmark::State &state) {
    for (auto _ : state) {
        auto s = edit::transform::connected_track(plan(), {"e50_50"}, true);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ConnectedTrack)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            {"move with strand: 4x size / base size", "BM_MoveWithStrand_x4", "BM_MoveWithStrand", 6.0},
            {"move with strand: base size / quarter size", "BM_MoveWithStrand", "BM_MoveWithStrand_quarter",
             6.0},
            {"edges between: 4x size / base size", "BM_EdgesBetween_x4", "BM_EdgesBetween", 6.0},
            {"edges between: base size / quarter size", "BM_EdgesBetween", "BM_EdgesBetween_quarter", 6.0},
        });
}
