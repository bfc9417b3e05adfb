#pragma once
// The test command runs every benchmark once, to find a benchmark that
// aborts or fails before anyone measures with it: CV_BENCH_ONCE set in the
// environment and --benchmark_min_time=0 on the command line make each row
// a single iteration. A row that asks for iterations or a minimum time of
// its own takes them through these, so that a run once overrides them too.
//
// A row that stops with `state.SkipWithError` has failed, and run once its
// benchmark's exit status says so (the shared main, once_main.cpp); only a
// row that cannot run on this machine at all stops through
// `skip_unavailable`, which names the reason and fails nothing.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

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

// What starts the message of a row that cannot run here; Google Benchmark
// 1.7 knows only errors, so the message is what tells the two apart.
inline constexpr std::string_view kUnavailable = "cannot run here: ";

// Stops a row that cannot run on this machine: the club-made plan absent
// beside the checkout (cv/testing/club_made.hpp), no display with OpenGL
// for a row that draws. Every other reason a row stops is an error.
inline void skip_unavailable(benchmark::State &state, const std::string &why) {
    state.SkipWithError((std::string(kUnavailable) + why).c_str());
}

inline bool unavailable(const benchmark::BenchmarkReporter::Run &run) {
    return run.error_message.rfind(kUnavailable, 0) == 0;
}

// The console report, which also keeps the rows that stopped with an
// error; the mains of the benchmarks report through it (or one derived
// from it) when run once.
class ErrorsReporter : public benchmark::ConsoleReporter {
  public:
    // Coloured only on a terminal: the test command keeps the report in a log.
    ErrorsReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    std::vector<std::string> erred;   // "<row>: <message>"
    int unavailable_rows = 0;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (!r.error_occurred)
                continue;
            if (unavailable(r))
                ++unavailable_rows;
            else
                erred.push_back(r.benchmark_name() + ": " + r.error_message);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The exit status of a benchmark's main: run once, 1 when a row erred,
    // after naming each on stderr; measuring, 0 as the rows' errors are in
    // the report.
    int status() const {
        if (!once())
            return 0;
        for (const std::string &e : erred)
            std::fprintf(stderr, "row failed: %s\n", e.c_str());
        if (unavailable_rows > 0)
            std::fprintf(stderr, "%d row(s) cannot run here and were skipped\n", unavailable_rows);
        return erred.empty() ? 0 : 1;
    }
};

// Runs the benchmarks that the command line selects: run once, through an
// ErrorsReporter, the exit status saying whether a row erred; measuring,
// through the reporter the flags choose, as Google Benchmark's own main.
inline int run_main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int status = 0;
    if (once()) {
        ErrorsReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        status = reporter.status();
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return status;
}

} // namespace cv::bench_once
