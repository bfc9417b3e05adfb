// The layout index and edge poses are rebuilt and recomputed after every edit
// in the editor; on 10k edges the index should stay well under 5 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"

namespace {

// A main line of 7000 edges with 3000 turnouts branching off to stubs:
// 10000 edges, 3000 turnouts. Every other edge is an arc.
cv::Layout big_layout() {
    constexpr int kMain = 7000, kTurnouts = 3000;
    cv::Layout l;
    l.nodes.reserve(kMain + 1 + kTurnouts);
    l.edges.reserve(kMain + kTurnouts);
    auto nid = [](int i) { return "n" + std::to_string(i); };
    for (int i = 0; i <= kMain; ++i)
        l.nodes.push_back({nid(i), {i * 100.0, 0, 0}});
    // Main edges go in first and in order, so l.edges[i] is main edge i; the turnout loop relies
    // on that when it reads ids by index.
    for (int i = 0; i < kMain; ++i) {
        cv::Edge e;
        e.id = "p" + std::to_string(i) + ".1";
        e.a = nid(i);
        e.b = nid(i + 1);
        if (i % 2)
            e.geometry = cv::Arc{{i * 100.0, 1000}, 1000, 0, 5.7};
        else
            e.geometry = cv::Straight{{i * 100.0, 0}, {i * 100.0 + 100, 0}};
        e.length_mm = cv::length(e.geometry);
        e.source = {static_cast<std::size_t>(i), "G1", std::nullopt, ""};
        e.height_b = 1;
        e.slope_a = 0.01;
        l.edges.push_back(std::move(e));
    }
    for (int k = 0; k < kTurnouts; ++k) {
        // Turnouts sit on odd nodes, from 1 for k = 0 to 5999 for k = 2999, so edges at - 1 and at
        // are both main edges.
        int at = 2 * k + 1;
        std::string stub = "b" + std::to_string(k);
        l.nodes.push_back({stub, {at * 100.0 + 100, 50, 0}});
        cv::Edge e;
        e.id = "w" + std::to_string(k) + ".2";
        e.a = nid(at);
        e.b = stub;
        e.geometry = cv::Polyline{{{at * 100.0, 0}, {at * 100.0 + 50, 20}, {at * 100.0 + 100, 50}}};
        e.length_mm = cv::length(e.geometry);
        l.edges.push_back(std::move(e));
        cv::Turnout t;
        t.id = "t" + std::to_string(k);
        t.node = nid(at);
        // Edge at - 1 ends at this node and edge at starts there, hence B for the toe and A for
        // the legs. The stub's id comes from l.edges.back() because e has been moved from, so the
        // stub must be the last edge pushed.
        t.toe = cv::EdgeEnd{l.edges[at - 1].id, cv::End::B};
        t.legs = {{"straight", {l.edges[at].id, cv::End::A}},
                  {"curve", {l.edges.back().id, cv::End::A}}};
        l.turnouts.push_back(std::move(t));
    }
    return l;
}

// Built on the first call and shared by both benchmarks. Each fetches it before its loop, so the
// building isn't timed.
const cv::Layout &layout() {
    static const cv::Layout l = big_layout();
    return l;
}

void BM_IndexBuildAndWalk(benchmark::State &state) {
    const cv::Layout &l = layout();
    for (auto _ : state) {
        auto index = cv::LayoutIndex::build(l);
        if (!index.ok()) {
            state.SkipWithError(index.error().c_str());
            return;
        }
        std::size_t passes = 0;
        // Pairs are ordered, so a way through is tried once per direction: three ends in one group
        // give six can_pass calls.
        for (const auto &ends : index->node_ends)
            for (const cv::EndRef &from : ends)
                for (const cv::EndRef &to : ends)
                    if (!(from == to) && index->can_pass(from, to))
                        ++passes;
        benchmark::DoNotOptimize(passes);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.edges.size()));
}
BENCHMARK(BM_IndexBuildAndWalk)->Unit(benchmark::kMillisecond);

void BM_EdgePoseAt(benchmark::State &state) {
    const cv::Layout &l = layout();
    for (auto _ : state) {
        double sum = 0;
        for (const cv::Edge &e : l.edges) {
            // The sum mixes lengths and angles and has no meaning of its own; it uses each result
            // so that the calls can't be optimised away.
            cv::Pose p = e.pose_at(e.length_mm * 0.37);
            sum += p.pos.x + p.heading + e.height_at(e.length_mm * 0.37);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(l.edges.size()));
}
BENCHMARK(BM_EdgePoseAt)->Unit(benchmark::kMicrosecond);

} // namespace
