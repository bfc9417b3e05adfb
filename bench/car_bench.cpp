// The car system's rules on 50 m of guide (about 10,000 samples) for 20
// trucks, which every edit's report runs, and a street laid along 20 m of
// guide beside 20 m of oncoming guide.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "checks/car_check.hpp"
#include "cv/edit/car_streets.hpp"
#include "cv/layout/geom.hpp"

namespace {

// The id is the count of edges already there (e0, e1, ...), so ids stay unique as long as edges
// are only appended. Nodes a and b are only named here; callers push them.
void add_edge(cv::Layout &l, std::string a, std::string b, cv::Geometry g, double za, double zb) {
    cv::Edge e;
    e.id = "e" + std::to_string(l.edges.size());
    e.a = std::move(a);
    e.b = std::move(b);
    // Copied, not moved, because the next line still measures g.
    e.geometry = g;
    e.length_mm = cv::length(g);
    e.height_a = za;
    e.height_b = zb;
    e.guide = true;
    l.edges.push_back(std::move(e));
}

// Two lanes 40 mm apart, each 120 arcs of R400 swinging ±30° (25 m),
// climbing 2 mm per arc: a two-way street where the wider trucks cannot pass.
cv::Layout two_lanes() {
    cv::Layout l;
    for (int lane = 0; lane < 2; ++lane) {
        const double dy = 40.0 * lane;
        cv::Vec2 at{0, dy};
        // Starting half a sweep below zero makes the heading alternate between -15 and 15 degrees,
        // so the lane runs along x instead of curling round.
        double heading = -15;
        std::string prev = "l" + std::to_string(lane) + "n0";
        l.nodes.push_back(cv::Node{prev, {at.x, at.y, 0}});
        for (int i = 0; i < 120; ++i) {
            const double sweep = i % 2 == 0 ? 30.0 : -30.0;
            const double side = sweep > 0 ? 1.0 : -1.0;
            // The centre lies at the heading plus or minus 90 degrees, by the sign of the sweep,
            // and the start angle points from it back to `at`. For the first arc that gives 75, a
            // start of -105 and an end of -75, so `to` is about 207 mm further along x at the same
            // y.
            const double rad = (heading + 90.0 * side) * std::numbers::pi / 180.0;
            const cv::Vec2 centre{at.x + 400 * std::cos(rad), at.y + 400 * std::sin(rad)};
            const double start = heading - 90.0 * side;
            cv::Arc arc{centre, 400, start, sweep};
            const double end = (start + sweep) * std::numbers::pi / 180.0;
            const cv::Vec2 to{centre.x + 400 * std::cos(end), centre.y + 400 * std::sin(end)};
            std::string next = "l" + std::to_string(lane) + "n" + std::to_string(i + 1);
            l.nodes.push_back(cv::Node{next, {to.x, to.y, 2.0 * (i + 1)}});
            // An edge's end height equals its end node's height and the next edge's start height,
            // so the climb has no steps: 2 mm over about 209 mm of arc, close to 1 %.
            add_edge(l, prev, next, arc, 2.0 * i, 2.0 * (i + 1));
            prev = next;
            at = to;
            heading += sweep;
        }
    }
    return l;
}

std::vector<cv::RoadVehicle> trucks() {
    std::vector<cv::RoadVehicle> out;
    for (int i = 0; i < 20; ++i) {
        cv::RoadVehicle t;
        t.id = t.name = "truck " + std::to_string(i);
        t.min_radius_mm = 80 + 10 * i;
        t.arm_mm = 12;
        cv::Link k;
        k.length_mm = 80 + 6 * i;
        k.width_mm = 30 + i;
        k.height_mm = 35;
        // The shares 0.6 and 0.2 leave a fifth of the length behind the wheelbase: 48, 16 and 16
        // mm for truck 0, which is 80 mm long.
        k.wheelbase_mm = 0.6 * k.length_mm;
        k.front_overhang_mm = 0.2 * k.length_mm;
        t.links.push_back(k);
        if (i % 4 == 0) {
            cv::Link trailer = k;
            trailer.hitch_behind_mm = 10;
            t.links.push_back(trailer);
        }
        out.push_back(std::move(t));
    }
    return out;
}

void BM_CarRules(benchmark::State &state) {
    const cv::Layout l = two_lanes();
    const std::vector<cv::RoadVehicle> t = trucks();
    std::size_t found = 0;
    for (auto _ : state) {
        auto g = cv::edit::car_check::grade_violations(l, 0.3);
        auto r = cv::edit::car_check::radius_violations(l, t, std::nullopt);
        auto p = cv::edit::car_check::passing_violations(l, t, 0);
        found = g.size() + r.size() + p.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["violations"] = static_cast<double>(found);
}
BENCHMARK(BM_CarRules)->Unit(benchmark::kMillisecond);

// 20 m of guide in 1 m edges and, 60 mm to its left, 20 m running the
// other way.
void BM_StreetAlongGuide(benchmark::State &state) {
    cv::Layout l;
    for (int lane = 0; lane < 2; ++lane) {
        const double y = 60.0 * lane;
        for (int i = 0; i <= 20; ++i)
            l.nodes.push_back(
                cv::Node{"l" + std::to_string(lane) + "n" + std::to_string(i), {1000.0 * i, y, 0}});
        for (int i = 0; i < 20; ++i) {
            // Lane 1 takes its nodes backwards, from n20 to n19 first and from n1 to n0 last.
            // Nodes rise in x in both lanes, so the edges' direction alone makes it oncoming.
            const int from = lane == 0 ? i : 20 - i, to = lane == 0 ? i + 1 : 19 - i;
            add_edge(l, "l" + std::to_string(lane) + "n" + std::to_string(from),
                     "l" + std::to_string(lane) + "n" + std::to_string(to),
                     cv::Straight{{1000.0 * from, y}, {1000.0 * to, y}}, 0, 0);
        }
    }
    double width = 0;
    for (auto _ : state) {
        auto road = cv::edit::car_streets::street_along_guide(l, 5);
        // A width_mm of 0 in the results means that the last run got no street back.
        width = road ? road->width_mm : 0;
        benchmark::DoNotOptimize(road);
    }
    state.counters["width_mm"] = width;
}
BENCHMARK(BM_StreetAlongGuide)->Unit(benchmark::kMillisecond);

} // namespace
