// Parsing and writing a layout-shaped document of about 20 MB, with
// nlohmann-json's parse of the same text for comparison.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"

namespace {

using cv::json::Member;
using cv::json::Value;

// Built by appending: GCC 12 warns falsely on literal + std::string at -O3.
std::string id(const char *prefix, int n) {
    std::string s(prefix);
    s.append(std::to_string(n));
    return s;
}

Value vec3(double x, double y, double z) {
    return cv::json::make_object({{"x", x}, {"y", y}, {"z", z}});
}

const std::string &layout_text() {
    static const std::string text = [] {
        cv::json::Array nodes, edges, turnouts, buildings;
        for (int i = 0; i < 10000; ++i)
            nodes.push_back(cv::json::make_object(
                {{"id", id("n", i)}, {"pos", vec3(i * 1.25, i * 0.5 - 300.0, 12.5)}}));
        for (int i = 0; i < 20000; ++i) {
            cv::json::Array points;
            for (int k = 0; k < 24; ++k)
                points.push_back(cv::json::make_object({{"x", i * 0.1 + k * 7.31}, {"y", k * 0.913}}));
            Value geom = i % 3 == 2 ? cv::json::make_object({{"kind", "polyline"}, {"points", points}})
                       : i % 2 ? cv::json::make_object({{"kind", "straight"},
                                                        {"from", vec3(i * 0.1, 2.0, 0)},
                                                        {"to", vec3(i * 0.1 + 188.3, 2.0, 0)}})
                               : cv::json::make_object({{"kind", "arc"},
                                                        {"centre", vec3(100.5, -360.0, 0)},
                                                        {"radius", 360.0},
                                                        {"start_deg", i * 0.37},
                                                        {"sweep_deg", 30.0}});
            edges.push_back(cv::json::make_object(
                {{"id", id("p", i) + ".1"},
                 {"a", id("n", i % 10000)},
                 {"b", id("n", (i + 1) % 10000)},
                 {"geometry", geom},
                 {"length_mm", 188.3},
                 {"height_a", 0.0},
                 {"height_b", 1.5},
                 {"source", cv::json::make_object({{"index", i}, {"part_no", "24188"}})},
                 {"layer", "main"}}));
        }
        for (int i = 0; i < 3000; ++i)
            turnouts.push_back(cv::json::make_object(
                {{"id", id("t", i)},
                 {"node", id("n", i)},
                 {"part_no", "24611"},
                 {"ports", cv::json::Array{cv::json::make_object({{"address", i % 2048}})}},
                 {"default_position", "straight"}}));
        for (int i = 0; i < 2000; ++i)
            buildings.push_back(cv::json::make_object(
                {{"id", id("b", i)},
                 {"kit", cv::json::make_object({{"maker", "Faller"}, {"part_no", id("130", i)}})},
                 {"pos", vec3(i * 3.0, 50.0, 0)},
                 {"rotation_deg", 90.0},
                 {"name", "Bahnhof \"Süd\" " + std::to_string(i)}}));
        Value root = cv::json::make_object({{"format_version", 1},
                                            {"name", "bench"},
                                            {"nodes", nodes},
                                            {"edges", edges},
                                            {"turnouts", turnouts},
                                            {"buildings", buildings}});
        return cv::json::to_string(root, true);
    }();
    return text;
}

void BM_Parse(benchmark::State &state) {
    const std::string &text = layout_text();
    for (auto _ : state) {
        auto v = cv::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Write(benchmark::State &state) {
    auto v = cv::json::parse(layout_text());
    for (auto _ : state) {
        std::string out = cv::json::to_string(*v, true);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * layout_text().size()));
}

void BM_NlohmannParse(benchmark::State &state) {
    const std::string &text = layout_text();
    for (auto _ : state) {
        auto v = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

} // namespace
