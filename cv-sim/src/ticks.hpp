#pragma once
// Tick arithmetic that cannot wrap: durations become whole ticks rounded up,
// and due ticks stop at the last tick there is.

#include <limits>

#include "cv/base/types.hpp"

namespace cv::sim {

// ⌈ms / tick_ms⌉ for tick_ms > 0, without the overflow of (ms + tick_ms − 1).
constexpr u64 ticks_for(u64 ms, u64 tick_ms) {
    return ms / tick_ms + (ms % tick_ms != 0 ? 1 : 0);
}

constexpr u64 saturating_add(u64 a, u64 b) {
    return a > std::numeric_limits<u64>::max() - b ? std::numeric_limits<u64>::max() : a + b;
}

} // namespace cv::sim
