#pragma once
// What the simulator, the editor and the Orvinta link ask of a loaded
// trains file: lookups, train lengths, articulated bodies, speed curves and
// the couplers taken over from Orvinta's decoder functions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// A vehicle is on the track in one train at a time: "L3 already runs in
// train F1: a vehicle is on the track in one train at a time", the refusal
// of placing a consist with `vehicle` while `train` runs.
std::string vehicle_running_text(std::string_view vehicle, std::string_view train);

// A placement of the file that is left off the track as the file is read:
// its consist holds a vehicle that the consist of an earlier placement
// holds too. Earlier editors wrote such files (they offered a loco already
// in another train, and placing did not check); the placement that comes
// first keeps the vehicle, as placing them in order would.
struct SharedVehiclePlacement {
    std::size_t placement = 0; // index in `placements`
    std::string train;         // its consist
    std::string vehicle;       // the first of its vehicles the earlier train holds
    std::string other;         // the earlier placement's consist
    bool operator==(const SharedVehiclePlacement &) const = default;
};
// In file order. A placement of a consist the file lacks holds nothing; a
// consist placed twice shares with nobody (the second placing moves it).
std::vector<SharedVehiclePlacement> shared_vehicle_placements(const TrainsFile &f);
// "train X not placed: L3 already runs in train F1: a vehicle is on the
// track in one train at a time", what a reader warns of as it leaves one off.
std::string left_off_text(const SharedVehiclePlacement &s);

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
