// The layout view document is rebuilt in full for every "geometry" query on
// the server's poll thread, with nothing cached: on 3000 edges and 300
// turnouts it should take under 20 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "cv/sim/layout_view.hpp"
#include "cv/sim/lib.hpp"

namespace {

// A main line of 2700 edges of 100 mm, every other one an arc, with a
// turnout at every ninth node onto a polyline stub of the same piece
// (3000 edges, 300 turnouts), a section on every tenth main edge and a
// change of ballast every 50 edges, so some edges are sampled finely.
cv::Layout view_layout() {
    constexpr int kMain = 2700, kTurnouts = 300;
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
        if ((i / 50) % 2)
            e.ballast = cv::BallastColour::basalt;
        l.edges.push_back(std::move(e));
    }
    for (int k = 0; k < kTurnouts; ++k) {
        const int at = 9 * k + 1;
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
        l.turnouts.push_back(std::move(t));
    }
    for (int s = 0; s < kMain / 10; ++s) {
        cv::Section sec;
        sec.id = "s" + std::to_string(s);
        sec.address = static_cast<std::uint16_t>(s + 1);
        sec.intervals = {{main_id(10 * s + 5), 0, 100}};
        l.sections.push_back(std::move(sec));
    }
    return l;
}

void BM_LayoutJson(benchmark::State &state) {
    auto sim = cv::sim::Sim::create(view_layout(), cv::sim::SimConfig{});
    if (!sim.ok()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    for (auto _ : state) {
        cv::json::Value doc = cv::sim::view::layout_json(*sim);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_LayoutJson)->Unit(benchmark::kMillisecond);

} // namespace
