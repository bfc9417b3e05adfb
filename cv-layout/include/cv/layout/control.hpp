#pragma once
// What a command station and its feedback bus see of a layout: turnouts,
// sections, point sensors, blocks, signals, switched outputs and tables.
// They name nodes and edges of the track graph by id.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/track.hpp"

namespace cv {

struct Layout;

enum class PortColor : std::uint8_t { red, green };
enum class Trailing : std::uint8_t { switch_over, short_, merge };
enum class SignalKind : std::uint8_t { main, main_two, distant, distant_two, shunt };
enum class Dir : std::uint8_t { AtoB, BtoA };
enum class TableKind : std::uint8_t { transfer, turn };

inline PortColor flipped(PortColor c) {
    return c == PortColor::red ? PortColor::green : PortColor::red;
}

struct Port {
    std::uint16_t address = 0;
    std::optional<std::string> interface;
    bool operator==(const Port &) const = default;
};

struct Leg {
    std::string name;
    EdgeEnd end; // the end of the route's edge at the turnout's common point
    bool operator==(const Leg &) const = default;
};

struct TurnoutPosition {
    std::string name;
    std::size_t leg = 0;          // index into the turnout's `legs`; checked where used
    std::vector<PortColor> ports; // colour per turnout port, in port order
    bool operator==(const TurnoutPosition &) const = default;
};

struct Turnout {
    std::string id;
    std::string node; // the common point where the routes meet
    std::string part_no;
    std::optional<EdgeEnd> toe; // written as null when absent
    std::vector<Leg> legs;
    std::vector<TurnoutPosition> positions;
    std::string default_position;
    std::vector<Port> ports;
    std::optional<Trailing> trailing;
    std::optional<std::string> rocrail_id;
    std::optional<std::string> ov_id;
    std::optional<double> grade_allowance_pct;
    std::optional<u64> switch_time_ms;
    bool operator==(const Turnout &) const = default;

    // Own setting, else the layout default, else `short_` for "SL-E..." parts,
    // else `switch_over`.
    Trailing effective_trailing(std::optional<Trailing> layout_default) const;
    const TurnoutPosition *position_by_name(std::string_view name) const;
    // The leg a position routes to; an error naming the turnout when the
    // position's `leg` is past the end of `legs`.
    Result<const Leg *> position_leg(const TurnoutPosition &p) const;
};

struct ContactAction {
    std::uint16_t address = 0;
    PortColor position = PortColor::red;
    bool operator==(const ContactAction &) const = default;
};

struct PointSensor {
    std::string id; // "p<n>"
    std::optional<std::uint16_t> address;
    std::string edge;
    double offset_mm = 0;
    std::optional<std::string> rocrail_id;
    std::optional<std::string> ov_id;
    std::optional<std::string> interface;
    std::optional<ContactAction> action;
    bool operator==(const PointSensor &) const = default;
};

struct Interval {
    std::string edge;
    double from_mm = 0; // nominal distances from end A; either may be the larger
    double to_mm = 0;
    bool operator==(const Interval &) const = default;
};

enum class SectionPowerKind : std::uint8_t { signal, output };

// What switches a section's power; written as {"signal": id} or {"output": id}.
struct SectionPower {
    SectionPowerKind kind = SectionPowerKind::signal;
    std::string id;
    bool operator==(const SectionPower &) const = default;
};

struct Section {
    std::string id; // "s<n>"
    std::optional<std::uint16_t> address;
    std::vector<Interval> intervals;
    std::optional<std::string> rocrail_id;
    std::optional<std::string> ov_id;
    std::optional<std::string> interface;
    std::optional<std::string> block;
    // True: made from clicked pieces and kept as such; false: the stretch
    // bounded by rail gaps around a point, recomputed when gaps change.
    bool by_pieces = false;
    std::optional<SectionPower> power;
    std::string circuit;
    bool operator==(const Section &) const = default;
};

struct Approach {
    std::string label;
    std::vector<std::string> enter; // ids of sections or point sensors
    std::vector<std::string> in;
    std::optional<double> stop_mm;
    bool operator==(const Approach &) const = default;
};

struct Block {
    std::string id;
    std::vector<std::string> sections;
    Approach side_a;
    Approach side_b;
    std::optional<std::string> rocrail_id;
    std::optional<std::string> ov_id;
    bool operator==(const Block &) const = default;
};

struct SignalAspect {
    std::string name;
    std::vector<PortColor> ports; // one per signal port, in order
    bool operator==(const SignalAspect &) const = default;
};

std::vector<SignalAspect> default_aspects(SignalKind kind);

struct Signal {
    std::string id;
    SignalKind kind = SignalKind::main;
    std::string edge;
    double offset_mm = 0;
    Dir facing = Dir::AtoB;
    bool left = false;
    std::vector<Port> ports;
    std::vector<SignalAspect> aspects; // empty: the defaults of `kind`
    std::optional<std::string> ov_id;
    bool operator==(const Signal &) const = default;

    std::vector<SignalAspect> effective_aspects() const;
};

struct Output {
    std::string id;
    std::string name;
    Port port;
    PortColor on = PortColor::green;
    std::vector<std::string> buildings;
    std::optional<std::string> ov_id;
    bool operator==(const Output &) const = default;
};

struct TablePosition {
    std::string name;
    std::string edge; // the bridge edge at this stop
    std::optional<double> angle_deg;
    bool operator==(const TablePosition &) const = default;
};

// A `Port` flattened beside its colour.
// One accessory command: the port's keys are written beside the colour.
struct TableOp {
    Port port;
    PortColor color = PortColor::red;
    bool operator==(const TableOp &) const = default;
};

struct TableTrack {
    std::uint32_t nr = 0;
    std::string name;
    std::string node;
    std::vector<TableOp> ops;
    std::optional<Port> sensor;
    bool operator==(const TableTrack &) const = default;
};

struct TableTrackNodes {
    std::string a;
    std::string b;
    bool operator==(const TableTrackNodes &) const = default;
};

struct Table {
    std::string id;
    std::string part_no;
    TableKind kind = TableKind::transfer;
    std::vector<TablePosition> positions;
    std::string default_position;
    std::vector<Vec2> outline;
    double bridge_width_mm = 0;
    std::optional<std::string> ov_id;
    std::optional<Vec2> centre;
    std::optional<double> speed; // deg/s for a turntable, mm/s for a transfer table
    std::optional<std::uint16_t> address;
    std::vector<TableTrack> ov_tracks;
    std::vector<TableOp> ov_turn;
    bool operator==(const Table &) const = default;

    std::size_t default_position_index() const;
    std::optional<std::size_t> track_from_node(const Layout &l, std::string_view node) const;
    std::optional<std::size_t> track_to_node(const Layout &l, std::string_view node) const;
    std::optional<std::size_t> track_after(const Layout &l, std::size_t index) const;
    std::optional<TableTrackNodes> track_nodes(const Layout &l, std::size_t index) const;
    // Seconds the bridge needs from one position to another; 0 when a
    // transfer table's position or edge is missing.
    double travel_time(const Layout &l, std::size_t from, std::size_t to) const;
};

} // namespace cv
