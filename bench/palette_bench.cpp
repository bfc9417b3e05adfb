// The parts palette's work in every frame: the scan of all track systems
// for a search word, one system without a search, and the set of part
// numbers a plan of 10,000 track edges uses.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/palette.hpp"
#include "cv/tracklib/library.hpp"

namespace {

using namespace cv;
using namespace cv::gui;

std::vector<std::string> all_systems(const tracklib::Library &lib) {
    std::vector<std::string> out;
    for (const auto &s : lib.systems())
        out.push_back(s.system);
    return out;
}

void BM_SearchAllSystems(benchmark::State &state) {
    const tracklib::Library &lib = tracklib::Library::global();
    const std::vector<std::string> systems = all_systems(lib);
    const std::vector<std::string> words = search_words("weiche");
    std::size_t found = 0;
    for (auto _ : state) {
        auto items = palette_items(lib, true, words, kAllCategories, false, {}, systems);
        found = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["systems"] = static_cast<double>(systems.size());
    state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchAllSystems)->Unit(benchmark::kMicrosecond);

void BM_OneSystemUnsearched(benchmark::State &state) {
    const tracklib::Library &lib = tracklib::Library::global();
    const std::vector<std::string> systems{"Maerklin H0 C"};
    for (auto _ : state) {
        auto items = palette_items(lib, false, {}, kAllCategories, false, {}, systems);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_OneSystemUnsearched)->Unit(benchmark::kMicrosecond);

void BM_PlanPartNumbers(benchmark::State &state) {
    Layout l;
    const char *parts[] = {"24188", "24130", "24230", " 24612 ", "24071"};
    for (std::size_t i = 0; i < 10000; ++i) {
        Edge e;
        e.id = "e" + std::to_string(i);
        e.source.part_no = parts[i % 5];
        l.edges.push_back(std::move(e));
    }
    for (auto _ : state) {
        auto numbers = plan_part_numbers(l);
        benchmark::DoNotOptimize(numbers);
    }
}
BENCHMARK(BM_PlanPartNumbers)->Unit(benchmark::kMicrosecond);

} // namespace
