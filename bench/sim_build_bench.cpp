// The simulator is rebuilt after every edit of the layout while clients are
// connected; on 5000 edges, 1000 turnouts, 300 sections and 150 blocks the
// build should stay well under 50 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "cv/sim/lib.hpp"

namespace {

// A main line of 4000 edges of 100 mm, every other one an arc, with a
// turnout at every fourth node onto a 100 mm polyline stub of the same
// piece: 5000 edges, 1000 turnouts. 300 detected sections of one edge each,
// 13 edges apart, paired into 150 blocks with 1200 mm of unsectioned track
// between their two sections.
cv::Layout big_layout() {
    constexpr int kMain = 4000, kTurnouts = 1000, kSections = 300;
    cv::Layout l;
    auto nid = [](int i) { return "n" + std::to_string(i); };
    auto main_id = [](int i) { return "p" + std::to_string(i) + ".1"; };
    for (int i = 0; i <= kMain; ++i)
        l.nodes.push_back({nid(i), {i * 100.0, 0, 0}});
    for (int i = 0; i < kMain; ++i) {
        cv::Edge e;
        e.id = main_id(i);
        e.a = nid(i);
        e.b = nid(i + 1);
        if (i % 2)
            e.geometry =
                cv::Arc{{i * 100.0 + 50, -1e6}, 1e6, 0, 100.0 / 1e6 * 180 / 3.141592653589793};
        else
            e.geometry = cv::Straight{{i * 100.0, 0}, {i * 100.0 + 100, 0}};
        e.length_mm = 100;
        e.source = {static_cast<std::size_t>(i), "G1", std::nullopt, ""};
        l.edges.push_back(std::move(e));
    }
    for (int k = 0; k < kTurnouts; ++k) {
        const int at = 4 * k + 1;
        const std::string stub = "b" + std::to_string(k);
        l.nodes.push_back({stub, {at * 100.0 + 100, 50, 0}});
        cv::Edge e;
        e.id = "p" + std::to_string(at) + ".2";
        e.a = nid(at);
        e.b = stub;
        e.geometry = cv::Polyline{{{at * 100.0, 0}, {at * 100.0 + 50, 20}, {at * 100.0 + 100, 50}}};
        e.length_mm = cv::length(e.geometry);
        e.source = {static_cast<std::size_t>(at), "G1", std::nullopt, ""};
        l.edges.push_back(std::move(e));
        cv::Turnout t;
        t.id = "t" + std::to_string(k);
        t.node = nid(at);
        t.part_no = "G1";
        t.toe = cv::EdgeEnd{main_id(at - 1), cv::End::B};
        t.legs = {{"straight", {main_id(at), cv::End::A}},
                  {"curve", {l.edges.back().id, cv::End::A}}};
        t.positions = {{"straight", 0, {cv::PortColor::green}}, {"curve", 1, {cv::PortColor::red}}};
        t.default_position = "straight";
        t.ports = {cv::Port{static_cast<std::uint16_t>(k + 1), std::nullopt}};
        l.turnouts.push_back(std::move(t));
    }
    for (int s = 0; s < kSections; ++s) {
        cv::Section sec;
        sec.id = "s" + std::to_string(s);
        sec.address = static_cast<std::uint16_t>(s + 1);
        sec.intervals = {{main_id(13 * s), 0, 100}};
        l.sections.push_back(std::move(sec));
    }
    for (int b = 0; b < kSections / 2; ++b) {
        cv::Block block;
        block.id = "B" + std::to_string(b);
        block.sections = {"s" + std::to_string(2 * b), "s" + std::to_string(2 * b + 1)};
        l.blocks.push_back(std::move(block));
    }
    return l;
}

void BM_SimCreate(benchmark::State &state) {
    const cv::Layout layout = big_layout();
    std::size_t joins = 0;
    for (auto _ : state) {
        cv::Layout copy = layout; // the owner hands over a copy of its layout
        auto sim = cv::sim::Sim::create(std::move(copy), cv::sim::SimConfig{});
        if (!sim.ok()) {
            state.SkipWithError(sim.error().c_str());
            return;
        }
        joins = 0;
        for (const auto &b : sim->blocks)
            joins += b.joins.size();
        benchmark::DoNotOptimize(joins);
    }
    state.counters["joins"] = static_cast<double>(joins);
}
BENCHMARK(BM_SimCreate)->Unit(benchmark::kMillisecond);

} // namespace
