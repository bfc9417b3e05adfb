/*
 * Describes each command to the JSON layer in constexpr tables: the names of its members, which of
 * them are required, and the tag that tells it apart. The codecs find these tables as template
 * specialisations, so this header has to be included before any code that uses the codec of one of
 * these types.
 */
#pragma once
// JSON form of the command-station commands: tag "type", the members in
// declaration order, an absent `loco` or emergency-stop `address` left out.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/sim/codecs.hpp"
#include "cv/sim/command.hpp"

namespace cv::json {

// These strings are the JSON form itself, so changing one makes JSON written earlier unreadable.
template <> struct EnumNames<sim::Position> {
    static constexpr EnumName<sim::Position> names[]{
        {sim::Position::Red, "Red"},
        {sim::Position::Green, "Green"},
    };
};

template <> struct Record<sim::cmd::Power> {
    using S = sim::cmd::Power;
    // The tag is the value under "type": {"type": "Power", "on": true}.
    static constexpr std::string_view name = "Power", tag = "Power";
    static constexpr std::tuple fields{
        req("on", &S::on),
    };
};
template <> struct Record<sim::cmd::LocoSpeed> {
    using S = sim::cmd::LocoSpeed;
    static constexpr std::string_view name = "LocoSpeed", tag = "LocoSpeed";
    // Without a loco the key is missing altogether, not null: {"type": "LocoSpeed", "address": 3,
    // "percent": 40, "forward": true}.
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("percent", &S::percent),
        req("forward", &S::forward),
        opt("loco", &S::loco, Omit::Absent),
    };
};
template <> struct Record<sim::cmd::LocoFunction> {
    using S = sim::cmd::LocoFunction;
    static constexpr std::string_view name = "LocoFunction", tag = "LocoFunction";
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("f", &S::f),
        req("on", &S::on),
        opt("loco", &S::loco, Omit::Absent),
    };
};
template <> struct Record<sim::cmd::EmergencyStop> {
    using S = sim::cmd::EmergencyStop;
    static constexpr std::string_view name = "EmergencyStop", tag = "EmergencyStop";
    // Neither member is required, so {"type": "EmergencyStop"} is complete by itself.
    static constexpr std::tuple fields{
        opt("address", &S::address, Omit::Absent),
        opt("loco", &S::loco, Omit::Absent),
    };
};
template <> struct Record<sim::cmd::Accessory> {
    using S = sim::cmd::Accessory;
    static constexpr std::string_view name = "Accessory", tag = "Accessory";
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("position", &S::position),
    };
};
template <> struct Record<sim::cmd::SetTurnout> {
    using S = sim::cmd::SetTurnout;
    static constexpr std::string_view name = "SetTurnout", tag = "SetTurnout";
    // Names the turnout by id, where Accessory goes by address; both share the Position names.
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("position", &S::position),
    };
};

template <> struct Union<sim::Command> {
    // No record above may have a member called "type", as it would clash with the tag in the same
    // object.
    static constexpr std::string_view name = "Command", tag_key = "type";
};

} // namespace cv::json
