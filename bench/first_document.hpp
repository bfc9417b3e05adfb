#pragma once
// The timing loop of a viewer's first layout document: each iteration
// copies the simulator untimed (a copy starts without the documents'
// lookups, carrying what the simulator it copies carried), then times the
// document of the copy, the copy freed untimed.

#include <memory>

#include <benchmark/benchmark.h>

#include "cv/json/value.hpp"
#include "cv/sim/layout_view.hpp"
#include "cv/sim/lib.hpp"

namespace cv::bench {

inline void time_first_documents(benchmark::State &state, const cv::sim::Sim &sim) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<cv::sim::Sim>(sim);
        state.ResumeTiming();
        cv::json::Value doc = cv::sim::view::layout_json(*fresh);
        benchmark::DoNotOptimize(doc);
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}

} // namespace cv::bench
