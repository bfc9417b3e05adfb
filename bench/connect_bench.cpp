// The piece solver over a 1 m gap in a full H0 system at the default budget;
// the connect dialog lists its solutions while the user waits.
#include <benchmark/benchmark.h>

#include "cv/edit/routines.hpp"

namespace {

void BM_SolvePiecesOneMetre(benchmark::State &state) {
    const cv::tracklib::Library &lib = cv::tracklib::Library::global();
    const cv::Pose start{{0, 0}, 0};
    // 1 m ahead and 300 mm aside, heading turned by 30°: needs curves and straights.
    const cv::Pose target{{1000, 300}, 210};
    const cv::edit::SolveOptions opts;
    for (auto _ : state) {
        auto r =
            cv::edit::connect::solve_pieces(lib, "Maerklin H0 C", start, target, 1.0, 1.0, opts);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SolvePiecesOneMetre)->Unit(benchmark::kMillisecond);

} // namespace
