// Rows of each kind for the tests of the shared main's exit status
// (bench/CMakeLists.txt): one that passes, one that stops with an error, one
// that cannot run here.
#include "once.hpp"

namespace {

void BM_Passes(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(BM_Passes);

void BM_Errs(benchmark::State &state) {
    for (auto _ : state)
        return state.SkipWithError("the plan did not load");
}
BENCHMARK(BM_Errs);

void BM_CannotRunHere(benchmark::State &state) {
    cv::bench_once::skip_unavailable(state, "the club-made plan is not here");
    for (auto _ : state) {
    }
}
BENCHMARK(BM_CannotRunHere);

} // namespace
