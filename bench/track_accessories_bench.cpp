// Track accessories that the editor and the simulation view recompute from
// the layout on every change or frame: the catenary plan, the turnout rails
// of the simulation view, and the access-hatch proposals of the reach check.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "cv/layout/catenary.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/reach.hpp"
#include "cv/layout/turnout_rails.hpp"
#include "cv/testing/track.hpp"

namespace {

using cv::test::straight;

// A left arc from `from` heading +x.
cv::Edge arc(std::string id, std::string a, std::string b, cv::Vec2 from, double radius,
             double sweep) {
    cv::Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    e.geometry = cv::Arc{{from.x, from.y + radius}, radius, 0, sweep};
    e.length_mm = radius * sweep * std::numbers::pi / 180.0;
    return e;
}

// 300 separate electrified runs of a 1000 mm straight into a 30° curve of
// radius 600, 500 mm apart.
cv::Layout catenary_layout() {
    cv::Layout l;
    for (int i = 0; i < 300; ++i) {
        std::string n = std::to_string(i);
        double y = 500.0 * i;
        cv::Edge s = straight("s" + n, "a" + n, "b" + n, {0, y}, {1000, y});
        cv::Edge c = arc("c" + n, "b" + n, "c" + n, {1000, y}, 600, 30);
        s.catenary = c.catenary = true;
        l.edges.push_back(s);
        l.edges.push_back(c);
    }
    return l;
}

// 300 turnouts of a 200 mm straight leg and a 20° branch of radius 500.
cv::Layout turnout_layout() {
    cv::Layout l;
    for (int i = 0; i < 300; ++i) {
        std::string n = std::to_string(i);
        cv::Vec2 at{0, 300.0 * i};
        l.edges.push_back(straight("s" + n, "t" + n, "x" + n, at, {200, at.y}));
        l.edges.push_back(arc("b" + n, "t" + n, "y" + n, at, 500, 20));
        cv::Turnout t;
        t.id = "t" + n;
        t.node = t.id;
        t.legs = {cv::Leg{"straight", {"s" + n, cv::End::A}},
                  cv::Leg{"branch", {"b" + n, cv::End::A}}};
        l.turnouts.push_back(t);
    }
    return l;
}

// 50 boards of 1000 × 1000 mm in a 10 × 5 grid (200 sides, most of them
// joints) with a tunnel through the middle of each row.
cv::Layout reach_layout() {
    cv::Layout l;
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 10; ++c) {
            cv::Board b;
            double x = 1000.0 * c, y = 1000.0 * r;
            b.outline = {{x, y}, {x + 1000, y}, {x + 1000, y + 1000}, {x, y + 1000}};
            l.boards.push_back(b);
        }
        cv::Edge t = straight("t" + std::to_string(r), "a", "b", {0, 1000.0 * r + 500},
                              {10000, 1000.0 * r + 500});
        t.tunnel = true;
        l.edges.push_back(t);
    }
    return l;
}

void catenary_masts(benchmark::State &state) {
    cv::Layout l = catenary_layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::catenary_masts(l));
}
BENCHMARK(catenary_masts)->Unit(benchmark::kMillisecond);

void turnout_rails(benchmark::State &state) {
    cv::Layout l = turnout_layout();
    const double gauge = l.settings.gauge_mm();
    for (auto _ : state)
        for (const cv::Turnout &t : l.turnouts)
            benchmark::DoNotOptimize(cv::turnout_rail_parts(l, t, gauge));
}
BENCHMARK(turnout_rails)->Unit(benchmark::kMillisecond);

void access_points(benchmark::State &state) {
    cv::Layout l = reach_layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::access_points(l));
}
BENCHMARK(access_points)->Unit(benchmark::kMillisecond);

} // namespace
