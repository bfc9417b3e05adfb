// The benchwork under a 10 m × 5 m plan with about 200 m of raised, graded
// track: the substructure panel recomputes it after every edit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "ops/substructure.hpp"
#include "cv/layout/geom.hpp"

namespace {

// A serpentine of 20 rows of 9 m (in 1 m edges) joined by half circles of
// R125, climbing from 60 to 260 mm.
cv::Layout serpentine() {
    cv::Layout l;
    l.boards.push_back(cv::Board::rectangle("base", 10000, 5000));
    int n = 0;
    auto node = [&](cv::Vec2 p, double z) {
        std::string id = "n" + std::to_string(n++);
        l.nodes.push_back(cv::Node{id, {p.x, p.y, z}});
        return id;
    };
    auto add = [&](std::string a, std::string b, cv::Geometry g, double za, double zb) {
        cv::Edge e;
        e.id = "e" + std::to_string(l.edges.size());
        e.a = std::move(a);
        e.b = std::move(b);
        e.geometry = g;
        e.length_mm = cv::length(g);
        e.height_a = za;
        e.height_b = zb;
        l.edges.push_back(std::move(e));
    };
    const double climb = 200.0 / (20 * 10);
    double z = 60;
    std::string prev = node({500, 125}, z);
    for (int row = 0; row < 20; ++row) {
        double y = 125 + 250 * row;
        bool east = row % 2 == 0;
        for (int i = 1; i <= 9; ++i) {
            double x = east ? 500 + 1000 * i : 9500 - 1000 * i;
            double x0 = east ? x - 1000 : x + 1000;
            std::string next = node({x, y}, z + climb);
            add(prev, next, cv::Straight{{x0, y}, {x, y}}, z, z + climb);
            prev = next;
            z += climb;
        }
        if (row == 19)
            break;
        double cx = east ? 9500 : 500;
        std::string next = node({cx, y + 250}, z + climb);
        add(prev, next, cv::Arc{{cx, y + 125}, 125, east ? -90.0 : 90.0, east ? 180.0 : -180.0}, z, z + climb);
        prev = next;
        z += climb;
    }
    return l;
}

void BM_SubstructureSerpentine(benchmark::State &state) {
    const cv::tracklib::Library &lib = cv::tracklib::Library::global();
    const cv::Layout l = serpentine();
    for (auto _ : state) {
        auto s = cv::edit::substructure::compute(l, lib);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SubstructureSerpentine)->Unit(benchmark::kMillisecond);

} // namespace
