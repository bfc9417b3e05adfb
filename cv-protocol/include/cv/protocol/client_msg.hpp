#pragma once
// What clients send: one JSON object per line. A line is either a routed
// command for the simulated command station (a `sim::Command` with the
// interface it is meant for, in one flat object) or a control message.
// Both are tagged by "type"; commands are tried first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/text.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"
#include "cv/protocol/role.hpp"
#include "cv/sim/command.hpp"

namespace cv::protocol {

// The simulator actions of a "SimControl" message (tag "action"; the tag
// may also be given as the action's position 0 … 4).
namespace act {
struct Play {
    bool operator==(const Play &) const = default;
};
struct Pause {
    bool operator==(const Pause &) const = default;
};
struct Step {
    std::uint32_t ticks = 0;
    bool operator==(const Step &) const = default;
};
struct TimeFactor {
    double factor = 1.0; // simulated seconds per real second
    bool operator==(const TimeFactor &) const = default;
};
struct PauseOnObserver {
    bool enabled = false;
    std::vector<std::string> kinds; // event kind names; empty: every fault kind
    bool operator==(const PauseOnObserver &) const = default;
};
} // namespace act

using SimAction = std::variant<act::Play, act::Pause, act::Step, act::TimeFactor, act::PauseOnObserver>;

namespace ctl {
struct Registry {
    std::string kind;
    json::Value items;
    bool operator==(const Registry &) const = default;
};
struct Hello {
    std::string client;
    std::uint32_t version = 0;
    Role role = Role::Controller;
    std::optional<double> time_factor;
    bool operator==(const Hello &) const = default;
};
struct SensorStateRequest {
    bool operator==(const SensorStateRequest &) const = default;
};
struct BusResponse {
    std::string topic;
    json::Value payload;
    bool operator==(const BusResponse &) const = default;
};
struct Query {
    std::string what;
    std::optional<u64> since;
    std::optional<std::size_t> limit;
    json::Value args; // null when not given
    bool operator==(const Query &) const = default;
};
struct SimControl {
    SimAction action;
    bool operator==(const SimControl &) const = default;
};
struct Edit {
    json::Value command; // an edit command (tag "op"), decoded when handled
    bool propose = false;
    std::optional<u64> request_id;
    bool operator==(const Edit &) const = default;
};
struct History {
    std::string action; // "undo", "redo", "save"; checked when handled
    std::optional<u64> request_id;
    // An undo or redo the editor's user accepts first, as a proposed edit.
    bool propose = false;
    bool operator==(const History &) const = default;
};
struct Select {
    std::vector<std::string> ids;
    std::optional<std::string> hover;
    bool look_at = false;
    bool operator==(const Select &) const = default;
};
} // namespace ctl

using Control = std::variant<ctl::Registry, ctl::Hello, ctl::SensorStateRequest, ctl::BusResponse,
                             ctl::Query, ctl::SimControl, ctl::Edit, ctl::History, ctl::Select>;

struct Routed {
    sim::Command command;
    std::optional<std::string> interface; // Orvinta's central the command is for
    bool operator==(const Routed &) const = default;
};

struct ClientMsg {
    std::variant<Routed, Control> msg;
    bool operator==(const ClientMsg &) const = default;

    // Decodes one received line (its line feed and surrounding white space
    // may still be there). A line that is not one JSON value fails with the
    // JSON reader's text; valid JSON that is no message fails with "data did
    // not match any variant of untagged enum ClientMsg". Generic values
    // (items, payload, args, command) are kept with their objects in key
    // order, one member per key.
    [[nodiscard]] static Result<ClientMsg> parse(std::string_view line);

    // The message as one line, its line feed included: the tag "type" first,
    // then the members in their order, optional members left out rather
    // than written as null, generic values with sorted keys; a routed
    // command writes its "interface" last. It never fails.
    std::string to_line() const;
};

// The trimming `parse` applies to a line (the server skips a line it leaves
// empty): bytes that are not UTF-8 are never white space, so the JSON
// reader sees them and refuses the line.
using cv::trim_unicode;

} // namespace cv::protocol
