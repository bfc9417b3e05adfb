#pragma once
// The command-station commands a train-control program sends to the
// simulator: track power, locomotive speed and functions, emergency stops,
// accessory decoder outputs and, as a convenience, a turnout by its id.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "cv/layout/control.hpp"

namespace cv::sim {

// An accessory output as the protocol names it; inside the simulator it is a
// port colour, red 0 and green 1.
enum class Position : std::uint8_t { Red, Green };

inline PortColor to_colour(Position p) {
    return p == Position::Red ? PortColor::red : PortColor::green;
}
inline Position to_position(PortColor c) {
    return c == PortColor::red ? Position::Red : Position::Green;
}

namespace cmd {

struct Power {
    bool on = false;
    bool operator==(const Power &) const = default;
};
struct LocoSpeed {
    std::uint16_t address = 0;
    double percent = 0;
    bool forward = true;
    std::optional<std::string> loco; // Orvinta's id of the locomotive
    bool operator==(const LocoSpeed &) const = default;
};
struct LocoFunction {
    std::uint16_t address = 0;
    std::uint16_t f = 0;
    bool on = false;
    std::optional<std::string> loco;
    bool operator==(const LocoFunction &) const = default;
};
// Neither address nor loco: every train.
struct EmergencyStop {
    std::optional<std::uint16_t> address;
    std::optional<std::string> loco;
    bool operator==(const EmergencyStop &) const = default;
};
struct Accessory {
    std::uint16_t address = 0;
    Position position = Position::Red;
    bool operator==(const Accessory &) const = default;
};
struct SetTurnout {
    std::string id;
    std::string position; // a position name of that turnout
    bool operator==(const SetTurnout &) const = default;
};

} // namespace cmd

// Tag key "type"; the tags are the alternatives' names.
using Command = std::variant<cmd::Power, cmd::LocoSpeed, cmd::LocoFunction, cmd::EmergencyStop,
                             cmd::Accessory, cmd::SetTurnout>;

} // namespace cv::sim
