#pragma once
// Orvinta's locomotives, cars and trains brought into the trains file: a
// loco vehicle is tied to Orvinta's loco by the `ov_id` of its spec, a car
// by its name, a consist by the train's name. Nothing here fails: what
// cannot be matched is passed over (and, for trains, reported).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/trains.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::ov {

// The scale ratio with which Orvinta's full-size speeds become model speeds.
inline constexpr double kOvScale = 87;

// The vehicle that stands for the loco: the one carrying its uuid, else an
// unassigned loco vehicle at its address that has its name (or id), else
// the only such vehicle when no other Orvinta loco shares the address.
std::optional<std::size_t> vehicle_for_ov_loco(const TrainsFile &t, const OvRegistry &r, const OvLoco &loco);

// Length, speed curve and top speed, couplers from the function labels;
// whether anything changed.
bool update_from_ov_loco(Vehicle &v, const OvLoco &loco);

// New vehicles (and, for a loco no explicit train lists, a consist of its
// own) for what the trains file lacks; the numbers created.
std::size_t add_ov_locos(TrainsFile &t, const OvRegistry &r);
std::size_t add_ov_cars(TrainsFile &t, const OvRegistry &r);

// The numbers of vehicles changed.
std::size_t update_locos_from_registry(TrainsFile &t, const OvRegistry &r);
std::size_t update_cars_from_registry(TrainsFile &t, const OvRegistry &r);

struct TrainSync {
    std::vector<std::string> not_found; // "<train>: vehicle <n>", n from 1
    std::size_t added = 0;
    std::size_t updated = 0;
    std::size_t removed = 0; // lone-loco consists the trains now cover
    bool operator==(const TrainSync &) const = default;
};

// Orvinta's explicit trains as consists.
TrainSync sync_ov_trains(TrainsFile &t, const OvRegistry &r);

} // namespace cv::ov
