#pragma once
// The stretches of a train that occupancy sections and point sensors see:
// its detected vehicles, those next to each other joined into one run.

#include <cstddef>

#include "cv/sim/lib.hpp"

namespace cv::sim {

// `f(from_mm, to_mm)` per run, front first, mm behind the train's front.
template <class F> void for_each_detected_run(const SimTrain &t, F &&f) {
    const std::vector<TrainVehicle> &v = t.vehicles;
    for (std::size_t k = 0; k < v.size();) {
        if (!v[k].detected) {
            ++k;
            continue;
        }
        const double from = v[k].offset_mm;
        double to = from + v[k].length_mm;
        for (++k; k < v.size() && v[k].detected && v[k].offset_mm == to; ++k)
            to += v[k].length_mm;
        f(from, to);
    }
}

// Whether the sensor step may take the train's cover for what it detects.
inline DetectedRun detected_run(const SimTrain &t) {
    int runs = 0;
    bool whole = false;
    for_each_detected_run(t, [&](double from, double to) {
        ++runs;
        whole = from == 0 && to == t.length_mm;
    });
    if (runs == 0)
        return DetectedRun::None;
    return runs == 1 && whole ? DetectedRun::Whole : DetectedRun::Walk;
}

} // namespace cv::sim
