#pragma once
// What the simulator, the editor and the Orvinta link ask of a loaded
// trains file: lookups, train lengths, articulated bodies, speed curves and
// the couplers taken over from Orvinta's decoder functions.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/layout/trains.hpp"

namespace cv {

const Consist *consist_by_id(const TrainsFile &f, std::string_view id);
const Vehicle *vehicle_by_id(const TrainsFile &f, std::string_view id);
// Sum of the lengths over buffers of the consist's vehicles found in the
// file (gaps not added); 0 for an unknown consist.
double consist_length(const TrainsFile &f, std::string_view consist_id);
// mm from the front of each joint between the bodies, the bodies stretched
// to the length over buffers; empty for fewer than two bodies.
std::vector<double> body_joints(const Vehicle &v);
// mm/s at a throttle percent, along the stored curve (unsorted, from (0, 0)).
double speed_at(const LocoSpec &spec, double throttle_pct);
// The coupler a decoder function works, judged by its name.
std::optional<Coupler> coupler_from_function(std::uint16_t function, std::string_view name);

struct SpeedCurve {
    double v_max_mm_s = 0;
    std::vector<CurvePoint> curve;
    bool operator==(const SpeedCurve &) const = default;
};
// From Orvinta's speed table of (throttle percent, full-size km/h) at a
// scale ratio; none when no usable point is left or the top speed is not
// positive.
std::optional<SpeedCurve>
speed_curve_from_table(const std::vector<std::pair<double, double>> &points, double ratio);

} // namespace cv
