#pragma once
// Where the occupancy sensors lie on the track, by edge, and the pending
// faults of a section's contact.

#include <cstddef>
#include <vector>

#include "cv/base/types.hpp"

namespace cv::sim {

struct SectionSpan {
    std::size_t section = 0;
    double from_mm = 0; // from_mm ≤ to_mm
    double to_mm = 0;
    bool operator==(const SectionSpan &) const = default;
};

struct PointSensorSpot {
    std::size_t sensor = 0;
    double offset_mm = 0;
    bool operator==(const PointSensorSpot &) const = default;
};

// A bounce or dropout: the section reports `active` until the tick.
struct SensorOverride {
    u64 until_tick = 0;
    bool active = false;
    bool operator==(const SensorOverride &) const = default;
};

class Rng;

// The bounce after a section changes to `state` at tick `now`, with
// c = bounce_ms / tick_ms: nothing for c ≤ 1, else 2 (or for c ≥ 4, 2 or 4)
// alternating entries at strictly increasing ticks from now + 1 on, the
// first showing `state`. Due ticks stop at the last tick there is.
std::vector<SensorOverride> bounce_schedule(Rng &rng, bool state, u64 now, u64 c);
// The same into `out`, its memory reused.
void bounce_schedule(Rng &rng, bool state, u64 now, u64 c, std::vector<SensorOverride> &out);

} // namespace cv::sim
