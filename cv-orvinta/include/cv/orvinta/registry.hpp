#pragma once
// Orvinta's registries as a typed, read-only model: one list per kind of
// object, in Orvinta's order, rebuilt from the JSON whenever the registries
// change. Orvinta's JSON is read leniently: a missing or mistyped value takes
// its default, an inner list item that lacks a required value is dropped,
// and nothing is reported. Uuids are texts compared byte for byte.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/control.hpp"

namespace cv {
struct Layout;
}

namespace cv::ov {

enum class OpState : std::uint8_t { Red, Green };

// One accessory command of a switch position, a turntable turn or a table track.
struct OvAccessoryOp {
    std::uint16_t address = 0;
    OpState state = OpState::Red;
    bool operator==(const OvAccessoryOp &) const = default;

    // {"address", "state": "Green" or "Red"}, as Orvinta lists its commands.
    static json::Value to_json(std::uint16_t address, PortColor colour);
};

struct OvSensor {
    std::string uuid;
    std::string name;
    std::optional<std::string> interface_id;
    std::optional<std::uint16_t> address; // from {"type": "Integer", "value": n}
    bool operator==(const OvSensor &) const = default;
};

struct OvApproach {
    std::string sensor;
    std::string role;
    bool operator==(const OvApproach &) const = default;
};

struct OvDistance {
    std::string sensor;
    double after_mm = 0;
    bool operator==(const OvDistance &) const = default;
};

struct OvBlock {
    std::string uuid;
    std::string name;
    std::optional<double> length_mm;
    std::map<std::string, std::vector<OvApproach>> approaches; // by entry key
    std::map<std::string, OvDistance> distances;               // the `in_at` of each entry
    bool operator==(const OvBlock &) const = default;
};

struct OvSwitch {
    std::string uuid;
    std::string name;
    std::string kind;
    std::optional<std::string> interface_id;
    std::map<std::string, std::vector<OvAccessoryOp>> positions;
    bool operator==(const OvSwitch &) const = default;

    // Every address of every position's commands, once each, ascending.
    std::vector<std::uint16_t> addresses() const;
};

struct OvCalibrationPoint {
    double internal = 0; // throttle percent
    double kmh = 0;      // full-size speed
    bool operator==(const OvCalibrationPoint &) const = default;
};

struct OvFunction {
    std::uint16_t number = 0;
    std::string label;
    bool operator==(const OvFunction &) const = default;
};

struct OvLoco {
    std::string uuid;
    std::string name;
    std::optional<std::uint16_t> address;
    std::uint16_t speed_steps = 128;
    std::optional<std::string> interface_id;
    std::optional<double> length_mm;
    std::vector<OvCalibrationPoint> calibration; // forward direction
    std::vector<OvFunction> functions;
    bool operator==(const OvLoco &) const = default;
};

struct OvCar {
    std::string uuid;
    std::string name;
    std::optional<double> length_mm;
    bool detected = false;
    bool operator==(const OvCar &) const = default;
};

namespace ref {
struct Loco {
    std::string uuid;
    bool operator==(const Loco &) const = default;
};
struct Car {
    std::string uuid;
    bool operator==(const Car &) const = default;
};
struct Placeholder {
    std::string label = "cars";
    std::optional<double> length_mm;
    bool operator==(const Placeholder &) const = default;
};
} // namespace ref
using OvVehicleRef = std::variant<ref::Loco, ref::Car, ref::Placeholder>;

struct OvTrainVehicle {
    OvVehicleRef vehicle;
    bool reversed = false;
    bool operator==(const OvTrainVehicle &) const = default;
};

struct OvTrain {
    std::string uuid;
    std::string name;
    bool implicit = false;
    std::optional<u64> lead; // index into `vehicles` as Orvinta numbers them
    std::vector<OvTrainVehicle> vehicles;
    bool operator==(const OvTrain &) const = default;
};

struct OvInterface {
    std::string uuid;
    std::string system;
    std::string name;
    bool simulator = false;
    bool operator==(const OvInterface &) const = default;
};

struct OvTrack {
    std::string uuid;
    std::string name;
    std::string block;
    std::vector<std::string> sections; // sensor uuids, in order
    bool operator==(const OvTrack &) const = default;
};

struct OvTableTrack {
    std::uint32_t nr = 0;
    std::string name;
    std::optional<std::string> block;
    std::optional<std::string> sensor;
    std::vector<OvAccessoryOp> ops; // what brings the bridge to this track
    bool operator==(const OvTableTrack &) const = default;
};

struct OvTurntable {
    std::string uuid;
    std::string name;
    std::string kind = "turntable"; // or "traverser", a transfer table
    std::vector<OvTableTrack> tracks;
    std::vector<OvAccessoryOp> turn;
    std::optional<std::string> interface_id;
    std::optional<std::string> bridge_block;
    bool operator==(const OvTurntable &) const = default;
};

struct OvRegistry {
    std::vector<OvSensor> sensors;
    std::vector<OvBlock> blocks;
    std::vector<OvSwitch> switches;
    std::vector<OvLoco> locomotives;
    std::vector<OvCar> cars;
    std::vector<OvTrain> trains;
    std::vector<OvInterface> interfaces;
    std::vector<OvTrack> tracks;
    std::vector<OvTurntable> turntables;
    bool operator==(const OvRegistry &) const = default;

    // From the registries object (kind → items); other kinds and other
    // values are passed over. Never fails.
    static OvRegistry from_json(const json::Value &registries);

    // The first record with that uuid, or null.
    const OvSensor *sensor(std::string_view uuid) const;
    const OvSwitch *switch_(std::string_view uuid) const;
    const OvTurntable *turntable(std::string_view uuid) const;

    // The interface's name; the id's first 8 characters when no interface
    // has it; "—" without an id.
    std::string interface_name(const std::optional<std::string> &id) const;
    // One line per place that names the sensor: "<block> <entry> <role>"
    // for block approaches, then "<turntable> track <nr> in position".
    std::vector<std::string> sensor_uses(std::string_view uuid) const;
};

// The id of the first section carrying the Orvinta sensor, else of the
// first point sensor carrying it.
std::optional<std::string> ov_sensor_target(const Layout &l, std::string_view uuid);

} // namespace cv::ov
