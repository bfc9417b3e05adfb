// Operations that run while the user works: the consistency check after
// every edit (10k edges: aim well under 16 ms), a snap query on every
// pointer move, and a flex reshaped with best handles while dragging
// (aim under 2 ms).

#include <benchmark/benchmark.h>

#include <string>

#include "cv/layout/check.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/snap.hpp"

namespace {

// A main line of `main_edges` edges with a turnout and a stub every
// `branch_every` nodes, a section and a point sensor per ten edges, and a
// block per section.
cv::Layout track_layout(int main_edges, int branch_every) {
    cv::Layout l;
    auto nid = [](int i) { return "n" + std::to_string(i); };
    // The integer division shifts the line by 200 mm at every hundredth node: node 99 lies at y 0
    // and node 100 at y 200, so edge 99 is about 224 mm long and the edges before it 100 mm. Node
    // i is also entry i of l.nodes, which both edge loops index by.
    for (int i = 0; i <= main_edges; ++i)
        l.nodes.push_back({nid(i), {i * 100.0, (i / 100) * 200.0, 0}});
    for (int i = 0; i < main_edges; ++i) {
        cv::Edge e;
        e.id = "p" + std::to_string(i) + ".1";
        e.a = nid(i);
        e.b = nid(i + 1);
        e.geometry = cv::Straight{l.nodes[i].pos.xy(), l.nodes[i + 1].pos.xy()};
        e.length_mm = cv::length(e.geometry);
        e.source.index = static_cast<std::size_t>(i);
        l.edges.push_back(std::move(e));
    }
    // Starting at 1 and stopping short of main_edges keeps a main edge on both sides of the
    // turnout. With 9000 and 9, k runs from 1 to 999, as 1000 * 9 is no longer below 9000.
    // branch_every must be above zero, or the bound is never reached.
    for (int k = 1; k * branch_every < main_edges; ++k) {
        int at = k * branch_every;
        std::string stub = "s" + std::to_string(k);
        l.nodes.push_back({stub, {at * 100.0 + 100, -100, 0}});
        cv::Edge e;
        e.id = "b" + std::to_string(k);
        e.a = nid(at);
        e.b = stub;
        // Every stub ends at y -100 whatever the row of its node, so stubs grow with the rows:
        // about 141 mm at node 9, about 316 mm at node 108.
        e.geometry = cv::Straight{l.nodes[at].pos.xy(), {at * 100.0 + 100, -100}};
        e.length_mm = cv::length(e.geometry);
        l.edges.push_back(std::move(e));
        l.track_ends.push_back({stub, true});
        cv::Turnout t;
        t.id = "t" + std::to_string(k);
        t.node = nid(at);
        t.toe = cv::EdgeEnd{"p" + std::to_string(at - 1) + ".1", cv::End::B};
        t.legs = {{"straight", {"p" + std::to_string(at) + ".1", cv::End::A}},
                  {"diverging", {e.id, cv::End::A}}};
        t.ports = {{static_cast<std::uint16_t>(k), std::nullopt}};
        t.positions = {{"straight", 0, {cv::PortColor::red}},
                       {"diverging", 1, {cv::PortColor::green}}};
        t.default_position = "straight";
        l.turnouts.push_back(std::move(t));
    }
    l.track_ends.push_back({nid(0), true});
    l.track_ends.push_back({nid(main_edges), false});
    // Only full tens of edges get a section: 25 edges would give two, leaving the last five
    // without one.
    for (int i = 0; i + 10 <= main_edges; i += 10) {
        cv::Section s;
        s.id = "s" + std::to_string(i / 10 + 1);
        s.address = static_cast<std::uint16_t>(i / 10 + 1);
        for (int j = i; j < i + 10; ++j)
            s.intervals.push_back({"p" + std::to_string(j) + ".1", 0, 100});
        cv::PointSensor p;
        p.id = "p" + std::to_string(i / 10 + 1);
        p.address = static_cast<std::uint16_t>(10000 + i / 10);
        p.edge = "p" + std::to_string(i) + ".1";
        p.offset_mm = 50;
        cv::Block b;
        b.id = "B" + std::to_string(i / 10 + 1);
        // The block takes both ids, so it is filled before the section and the sensor are moved
        // into the layout.
        b.sections = {s.id};
        b.side_a.enter = {p.id};
        l.sections.push_back(std::move(s));
        l.point_sensors.push_back(std::move(p));
        l.blocks.push_back(std::move(b));
    }
    return l;
}

void BM_CheckLayout10k(benchmark::State &state) {
    const cv::Layout l = track_layout(9000, 9); // 9000 + 999 edges
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::check::check_layout(l));
    state.counters["edges"] = static_cast<double>(l.edges.size());
}
BENCHMARK(BM_CheckLayout10k)->Unit(benchmark::kMillisecond);

// 2k edges of track with 50 contours and 50 walls.
cv::Layout snap_layout() {
    // 199 stubs join the 1800 main edges, 1999 edges in all.
    cv::Layout l = track_layout(1800, 9);
    l.terrain = cv::Terrain{};
    for (int i = 0; i < 50; ++i) {
        cv::Contour c;
        // 41 points 500 mm apart zigzag by 30 mm from x 0 to 20000, the range the pointer sweeps
        // in BM_SnapPointerMove2k.
        for (int j = 0; j <= 40; ++j)
            c.points.push_back({j * 500.0, i * 80.0 + (j % 2) * 30.0});
        l.terrain->contours.push_back(std::move(c));
        cv::Wall w;
        // Each wall runs from below the lowest contour to above the highest (y 3950), so it
        // crosses all 50.
        w.points = {{i * 400.0, -500}, {i * 400.0 + 300, 4000}};
        l.terrain->walls.push_back(std::move(w));
    }
    return l;
}

// The editor builds the set again after every change of the layout.
void BM_SnapBuild2k(benchmark::State &state) {
    const cv::Layout l = snap_layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::SnapSet::build(l));
}
BENCHMARK(BM_SnapBuild2k)->Unit(benchmark::kMillisecond);

void BM_SnapPointerMove2k(benchmark::State &state) {
    const cv::SnapSet set = cv::SnapSet::build(snap_layout());
    double x = 0;
    for (auto _ : state) {
        // Successive queries fall on different spots: 536 steps reach 19992.8, and the next passes
        // 20000 and starts again at 0.
        x += 37.3;
        if (x > 20000)
            x = 0;
        benchmark::DoNotOptimize(set.snap({x, 1013}, 8));
    }
    state.counters["lines"] = static_cast<double>(set.lines.size());
}
BENCHMARK(BM_SnapPointerMove2k)->Unit(benchmark::kMicrosecond);

void BM_FlexShapeBestHandles(benchmark::State &state) {
    // Ends and pin stay the same, so every round shapes the same curve.
    cv::FlexEdit edit;
    edit.auto_handles = true;
    edit.pins = {{600, 400, 60, std::nullopt, std::nullopt}};
    const cv::EndPose s{0, 0, 0, 0}, e{900, 1200, 270, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::flex_shape::shape(s, e, edit));
}
BENCHMARK(BM_FlexShapeBestHandles)->Unit(benchmark::kMillisecond);

} // namespace
