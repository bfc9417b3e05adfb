// A helix of three tracks and five turns in "Maerklin H0 C": the "Add
// helix" dialog lays it again on every change of a parameter.
#include <benchmark/benchmark.h>

#include "ops/templates.hpp"
#include "cv/json/parse.hpp"

namespace {

void BM_HelixThreeTracksFiveTurns(benchmark::State &state) {
    const cv::tracklib::Library &lib = cv::tracklib::Library::global();
    auto params = cv::json::parse(R"({"system":"Maerklin H0 C","turns":5,"tracks":3})");
    for (auto _ : state) {
        cv::Layout l;
        auto r = cv::edit::templates::helix(l, lib, std::nullopt, std::nullopt, *params);
        if (!r.ok())
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_HelixThreeTracksFiveTurns)->Unit(benchmark::kMillisecond);

} // namespace
