#pragma once
// The test command runs every benchmark once, to find a benchmark that
// aborts or fails before anyone measures with it: CV_BENCH_ONCE set in the
// environment and --benchmark_min_time=0 on the command line make each row
// a single iteration. A row that asks for iterations or a minimum time of
// its own takes them through these, so that a run once overrides them too.

#include <algorithm>
#include <cstdlib>

#include <benchmark/benchmark.h>

namespace cv::bench_once {

inline bool once() {
    static const bool on = std::getenv("CV_BENCH_ONCE") != nullptr;
    return on;
}

// A row's `->Iterations(n)`.
inline benchmark::IterationCount iterations(benchmark::IterationCount n) {
    return once() ? 1 : n;
}

// A row's `->MinTime(seconds)`; run once, a time its first iteration
// always reaches (the library takes no zero there).
inline double min_time(double seconds) {
    return once() ? 1e-9 : seconds;
}

// The copies of a row's generated club plan (cv/testing/club_plan.hpp);
// run once, at most three: a small plan of the same kind, whose rows take
// the same calls. The 10k plans under the sanitizers took minutes a row.
inline int club_copies(int copies) { return once() ? std::min(copies, 3) : copies; }

} // namespace cv::bench_once
