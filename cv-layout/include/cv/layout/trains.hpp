#pragma once
// The trains file `<name>.cv-trains.json`: the rolling stock of a layout,
// its consists and where they stand, and the road vehicles of the car
// system. Field order is the written key order; default member initialisers
// are the file's defaults. Lengths mm, speeds mm/s, accelerations mm/s²,
// masses g.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/track_pos.hpp"

namespace cv {

inline constexpr std::uint32_t kTrainsFormatVersion = 1;

enum class CouplerKind : std::uint8_t { Waltz, Electric };

// A remote-controlled coupler worked by a decoder function.
struct Coupler {
    std::uint16_t function = 0;
    CouplerKind kind = CouplerKind::Electric;
    bool operator==(const Coupler &) const = default;
};

// One point of a speed curve: throttle percent, fraction of `v_max_mm_s`.
using CurvePoint = std::pair<double, double>;

struct LocoSpec {
    std::uint16_t address = 0;
    std::uint16_t speed_steps = 128;
    double v_max_mm_s = 0;
    double accel_mm_s2 = 0;
    double brake_mm_s2 = 0;
    std::vector<CurvePoint> curve; // in stored order, not sorted
    std::optional<std::string> ov_id;
    std::vector<Coupler> couplers;
    std::optional<double> tractive_effort_g;
    bool operator==(const LocoSpec &) const = default;
};

// Tag key "type": "car" (no further keys) or "loco" (the keys of LocoSpec).
struct CarKind {
    bool operator==(const CarKind &) const = default;
};
using VehicleKind = std::variant<CarKind, LocoSpec>;

struct Vehicle {
    std::string id;
    std::string name;
    double length_over_buffers_mm = 0;
    bool detected = false;
    VehicleKind kind;
    std::optional<std::vector<double>> axles_mm;
    std::optional<double> mass_g;
    std::vector<double> bodies_mm; // bodies of an articulated vehicle, front to back
    std::optional<KitRef> model;   // the kit the vehicle is built from
    std::optional<double> min_radius_mm;
    bool operator==(const Vehicle &) const = default;
};

enum class Facing : std::uint8_t { forward, reversed };

struct ConsistVehicle {
    std::string vehicle; // id of a Vehicle; may name none
    Facing facing = Facing::forward;
    bool operator==(const ConsistVehicle &) const = default;
};

struct Consist {
    std::string id;
    std::string name;
    std::vector<ConsistVehicle> vehicles; // front to back
    std::optional<std::size_t> lead;      // index into `vehicles`; absent: the first loco
    bool operator==(const Consist &) const = default;
};

struct Placement {
    std::string consist; // id of a Consist; may name none
    TrackPos front;
    std::vector<std::string> covers; // edge ids under the placed consist
    bool operator==(const Placement &) const = default;
};

// Where a table's bridge stood when the trains were saved, so that a train
// on it comes back with it: the table's id and the name of its stop. A
// table that is not listed stands at its default position.
struct TablePlacement {
    std::string table;    // id of a Table of the layout; may name none
    std::string position; // name of one of its positions; may name none
    bool operator==(const TablePlacement &) const = default;
};

// The members of a trains file, an aggregate as the layout's are; use
// `TrainsFile`.
struct TrainsFileMembers {
    std::uint32_t format_version = kTrainsFormatVersion;
    std::vector<Vehicle> vehicles;
    std::vector<Consist> consists;
    std::vector<Placement> placements;
    std::vector<RoadVehicle> road_vehicles;
    std::vector<CarPlacement> car_placements;
    std::vector<TablePlacement> tables; // those turned or moved off their default position
    bool operator==(const TrainsFileMembers &) const = default;
};

// Copied, moved, compared and destroyed out of line, as the layout is. It
// adds no members.
struct TrainsFile : TrainsFileMembers {
    TrainsFile() = default;
    TrainsFile(const TrainsFile &);
    TrainsFile(TrainsFile &&) noexcept;
    TrainsFile &operator=(const TrainsFile &);
    TrainsFile &operator=(TrainsFile &&) noexcept;
    ~TrainsFile();
    bool operator==(const TrainsFile &) const;
};

} // namespace cv
