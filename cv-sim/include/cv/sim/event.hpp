#pragma once
// The simulator's event log: everything that happens, stamped with the
// simulated time of the tick it happened in. Readers keep their own cursor;
// nothing ever reorders or rewrites an entry, and only the oldest are let
// go (event_log.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/sim/command.hpp"

namespace cv::sim {

// One struct per kind, fields in their written order. Texts carry the
// layout's and trains file's ids and names; positions are named, never
// given by index.
namespace event {

struct Command {
    sim::Command command;
    std::optional<std::string> interface;
    bool operator==(const Command &) const = default;
};
struct Sensor {
    std::uint16_t address = 0;
    bool active = false;
    std::string sensor; // section, point sensor or table track label
    std::optional<std::string> interface;
    bool operator==(const Sensor &) const = default;
};
struct TurnoutMoved {
    std::string turnout;
    std::string position;
    bool operator==(const TurnoutMoved &) const = default;
};
struct AccessoryState {
    std::uint16_t address = 0;
    Position position = Position::Red;
    std::optional<std::string> interface;
    bool operator==(const AccessoryState &) const = default;
};
struct Power {
    bool on = false;
    std::optional<std::string> interface;
    bool operator==(const Power &) const = default;
};
struct Placed {
    std::string train;
    std::string block; // empty when the front is in no block
    bool operator==(const Placed &) const = default;
};
struct Ignored {
    std::string reason;
    bool operator==(const Ignored &) const = default;
};
struct Uncoupled {
    std::string train;
    std::string left; // the part left standing
    bool operator==(const Uncoupled &) const = default;
};
struct Coupled {
    std::string train;
    std::string with; // the absorbed train
    bool operator==(const Coupled &) const = default;
};
struct Collision {
    std::vector<std::string> trains; // exactly two
    bool operator==(const Collision &) const = default;
};
struct RunThrough {
    std::string train;
    std::string turnout;
    bool operator==(const RunThrough &) const = default;
};
struct Overrun {
    std::string train;
    std::string node;
    bool operator==(const Overrun &) const = default;
};
struct TwoTrainsInBlock {
    std::string block;
    std::vector<std::string> trains;
    bool operator==(const TwoTrainsInBlock &) const = default;
};
struct UndetectedInBlock {
    std::string block;
    std::vector<std::string> trains;
    bool operator==(const UndetectedInBlock &) const = default;
};
struct TurnoutMovedUnderTrain {
    std::string turnout;
    std::vector<std::string> trains;
    bool operator==(const TurnoutMovedUnderTrain &) const = default;
};
struct Stalled {
    std::string train;
    double grade_pct = 0;
    bool operator==(const Stalled &) const = default;
};
struct Short {
    std::string train;
    std::string turnout;
    bool operator==(const Short &) const = default;
};
struct TableMoved {
    std::string table;
    std::string position;
    bool operator==(const TableMoved &) const = default;
};
struct TableMovedUnderTrain {
    std::string table;
    std::vector<std::string> trains;
    bool operator==(const TableMovedUnderTrain &) const = default;
};
struct ContactLost {
    std::string train;
    std::string edge;
    double offset_mm = 0;
    bool operator==(const ContactLost &) const = default;
};
struct ContactRegained {
    std::string train;
    bool pushed = false;
    bool operator==(const ContactRegained &) const = default;
};
struct CarTrigger {
    std::string car;
    std::string source;
    std::string command; // the received command's name, not a `sim::Command`
    std::string effect;
    double x = 0;
    double y = 0;
    double speed_mm_s = 0;
    bool operator==(const CarTrigger &) const = default;
};
struct CarLostGuide {
    std::string car;
    std::string edge;
    double offset_mm = 0;
    std::string reason;
    bool operator==(const CarLostGuide &) const = default;
};

} // namespace event

// Tag key "kind". The alternative's position is the kind's number; it never
// changes meaning.
using EventKind =
    std::variant<event::Command, event::Sensor, event::TurnoutMoved, event::AccessoryState,
                 event::Power, event::Placed, event::Ignored, event::Uncoupled, event::Coupled,
                 event::Collision, event::RunThrough, event::Overrun, event::TwoTrainsInBlock,
                 event::UndetectedInBlock, event::TurnoutMovedUnderTrain, event::Stalled,
                 event::Short, event::TableMoved, event::TableMovedUnderTrain, event::ContactLost,
                 event::ContactRegained, event::CarTrigger, event::CarLostGuide>;

struct SimEvent {
    u64 t_ms = 0; // tick_ms × tick when the event was appended
    EventKind kind;
    bool operator==(const SimEvent &) const = default;
};

// The name of the event's kind ("Sensor").
std::string_view kind_name(const EventKind &k);

// One line of an event log, compact: t_ms, kind, then the kind's fields in
// their order, an absent interface left out, a nested command with its
// "type" first:
//   {"t_ms":10,"kind":"Sensor","address":1,"active":true,"sensor":"s0"}
std::string event_line(const SimEvent &e);
// The kind alone, as the same object without t_ms.
std::string event_kind_text(const EventKind &k);

} // namespace cv::sim
