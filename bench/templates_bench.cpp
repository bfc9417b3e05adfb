// A helix of three tracks and five turns in "Maerklin H0 C": the "Add
// helix" dialog lays it again on every change of a parameter. The dialog
// names the radius; R360 is the only H0 C curve whose three tracks fit the
// board of an empty plan (2440 × 1220 mm), and at the clearance's 104 mm a
// turn it climbs 4.6 %, so it is laid with a warning of its grade (with no
// radius the template refuses, as no curve that fits stays within 4 %).
#include <benchmark/benchmark.h>

#include "ops/templates.hpp"
#include "cv/json/parse.hpp"

namespace {

void BM_HelixThreeTracksFiveTurns(benchmark::State &state) {
    const cv::tracklib::Library &lib = cv::tracklib::Library::global();
    auto params = cv::json::parse(R"({"system":"Maerklin H0 C","radius":360,"turns":5,"tracks":3})");
    for (auto _ : state) {
        cv::Layout l;
        auto r = cv::edit::templates::helix(l, lib, std::nullopt, std::nullopt, *params);
        if (!r.ok())
            return state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_HelixThreeTracksFiveTurns)->Unit(benchmark::kMillisecond);

} // namespace
