#pragma once
// Where the occupancy sensors lie on the track, by edge, and the pending
// faults of a section's contact.

#include <cstddef>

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

} // namespace cv::sim
