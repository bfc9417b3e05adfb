// One `add_piece` at the open end of a 10k-edge layout, through the edit
// frame on a copy of the layout as the session applies it: the step a user
// or an assistant repeats piece after piece.

#include <string>

#include <benchmark/benchmark.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"

namespace {

// 10,000 straights of 188 mm in rows of 100, each its own placed piece,
// open at the two ends of the whole run.
cv::Layout long_run() {
    cv::Layout l;
    l.name = "run";
    constexpr int kEdges = 10000;
    auto at = [](int i) { return cv::Vec3{(i % 100) * 188.0, (i / 100) * 300.0, 0}; };
    for (int i = 0; i <= kEdges; ++i)
        l.nodes.push_back({"n" + std::to_string(i), at(i)});
    for (int i = 0; i < kEdges; ++i) {
        cv::Edge e;
        e.id = "e" + std::to_string(i);
        e.a = "n" + std::to_string(i);
        e.b = "n" + std::to_string(i + 1);
        e.geometry = cv::Straight{at(i).xy(), at(i + 1).xy()};
        e.length_mm = 188;
        e.source = cv::PieceRef{static_cast<std::size_t>(i + 1), "24188", std::nullopt, ""};
        l.edges.push_back(std::move(e));
    }
    l.track_ends = {{"n0", false}, {"n" + std::to_string(kEdges), false}};
    return l;
}

void BM_AddPieceAtTheEndOf10kEdges(benchmark::State &state) {
    const cv::tracklib::Library &lib = cv::tracklib::Library::global();
    const cv::Extensions ext;
    const cv::Layout base = long_run();
    cv::edit::AddPiece add;
    add.system = "Maerklin H0 C";
    add.part_no = "24188";
    add.at = cv::EdgeEnd{"e9999", cv::End::B};
    const cv::edit::EditCommand cmd(add);
    for (auto _ : state) {
        cv::Layout copy = base;
        auto r = cv::edit::apply_command(copy, lib, ext, cmd);
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_AddPieceAtTheEndOf10kEdges)->Unit(benchmark::kMillisecond);

} // namespace
