#pragma once
// A benchmark main that, after the usual console report, prints how the
// times of named benchmarks compare ("parse / RapidJSON parse: 0.82"), so
// that a quiet run shows the aims in one place. Only benchmarks that ran are
// compared, so a filter drops the ratios it has no times for. With
// --benchmark_repetitions each benchmark's fastest repetition counts, which
// is the one least disturbed by the rest of the machine; on a machine whose
// speed drifts, --benchmark_enable_random_interleaving=true spreads the
// drift over the compared benchmarks alike.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "once.hpp"

namespace cv::bench {

struct Ratio {
    std::string label;
    std::string numerator;   // benchmark name, e.g. "BM_Parse"
    std::string denominator; // the one it is measured against
    double aim;              // the ratio it should stay at or below
};

namespace detail {
class TimesReporter : public bench_once::ErrorsReporter {
  public:
    std::map<std::string, double> ns_per_iteration;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                double ns =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
                // Repetitions share the plain name; aggregates are not iterations.
                auto [it, fresh] = ns_per_iteration.emplace(r.run_name.function_name, ns);
                if (!fresh && ns < it->second)
                    it->second = ns;
            }
        ErrorsReporter::ReportRuns(runs);
    }
};
} // namespace detail

inline int run_with_ratios(int argc, char **argv, const std::vector<Ratio> &ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    detail::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool header = false;
    for (const Ratio &r : ratios) {
        auto n = reporter.ns_per_iteration.find(r.numerator);
        auto d = reporter.ns_per_iteration.find(r.denominator);
        if (n == reporter.ns_per_iteration.end() || d == reporter.ns_per_iteration.end() ||
            d->second <= 0)
            continue;
        if (!header) {
            std::printf("\nratios (time / time, aim in brackets)\n");
            header = true;
        }
        double q = n->second / d->second;
        std::printf("  %-48s %6.2f  [<= %.2f]%s\n", r.label.c_str(), q, r.aim,
                    q <= r.aim ? "" : "  MISSED");
    }
    benchmark::Shutdown();
    return reporter.status();
}

} // namespace cv::bench
