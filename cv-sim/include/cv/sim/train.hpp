#pragma once
// A train on the simulated track: the consist it was placed from, its
// driving locomotive's data, its vehicles front first, the stretch of track
// it covers, and its motion state.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/layout/trains.hpp"
#include "cv/sim/path.hpp"
#include "cv/sim/realism.hpp"

namespace cv::sim {

struct TrainVehicle {
    std::string id;             // vehicle id in the trains file
    std::vector<double> joints; // mm from the vehicle's front to each body joint
    double length_mm = 0;
    double offset_mm = 0; // from the train's front to the vehicle's front
    double mass_g = 0;
    double tractive_effort_g = 0; // 0 for cars
    bool detected = false;        // seen by occupancy sections and point sensors
    bool is_loco = false;
    bool reversed = false; // runs the other way round in the train
    bool operator==(const TrainVehicle &) const = default;
};

enum class Separation : std::uint8_t { None, Backward, Forward };

struct SimTrain {
    std::string name;             // the id of the consist it was placed from
    std::optional<LocoSpec> loco; // none: cannot drive itself
    bool loco_reversed = false;   // commanded directions are inverted
    std::vector<TrainVehicle> vehicles;
    // The vehicle whose `loco` drives the train: the consist's lead, else its
    // first locomotive; moved along when vehicles are coupled in front.
    // Splits keep it in the part that drives on. None without `loco`.
    std::optional<std::size_t> driver;
    Path path; // rear to front
    double length_mm = 0;
    double speed_mm_s = 0; // never negative
    double throttle_pct = 0;
    bool forward = true;                     // moves towards the front of its path
    bool wanted_forward = true;              // taken over by `forward` at standstill
    std::map<std::uint16_t, bool> functions; // a missing number is off
    double separation_left_mm = 0;
    Separation separation_dir = Separation::None;
    std::optional<u64> stuck_since; // tick the loco lost contact
    double speed_factor = 0;        // 0: not drawn yet
    double speed_factor_target = 0;
    double speed_factor_hold_s = 0;
    bool halted = false;  // stopped by an overrun or a short
    bool stalled = false; // stalled on a grade
    bool operator==(const SimTrain &) const = default;
};

// The slowly wandering factor on the train's target speed while speeds vary
// (`speed_variation_pct`): it drifts towards a target drawn anew every 5 to
// 15 s by at most 1 % a second and stays within 1 ± the variation. Exactly
// 1, drawing nothing, without variation.
double speed_factor(SimTrain &train, Rng &rng, const Realism &realism, double dt_s);

// The train as a consist of a trains file: its name as id and name, its
// vehicles in train order and the driving vehicle as lead, so that placing
// it again lays out what runs and drives the same address.
Consist consist_of(const SimTrain &train);

} // namespace cv::sim
