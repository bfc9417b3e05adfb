/*
 * Maps the control-side structs to JSON by table: each Record specialisation pairs a file key with
 * a pointer to the member that holds it, and the shared codec machinery walks that tuple. A req
 * key has to be present. An opt key may be missing, and its Omit value names the state in which
 * the writer drops it; without one, the key is written even when its value is unset or empty. Code
 * that uses a codec must see these specialisations first, or the primary template would be picked.
 */
#pragma once
// File form of what a command station sees: decoder ports, turnouts with
// their legs and positions, point sensors, sections, blocks, signals,
// switched outputs and turntables and transfer tables.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/control.hpp"

namespace cv::json {

// The interface key appears only when one is set, so a port on no particular interface is written
// with its address alone. TableOp flattens this table into its own object, so a key added here
// turns up there as well and must not be called color.
template <> struct Record<Port> {
    using S = Port;
    static constexpr std::string_view name = "Port";
    static constexpr std::tuple fields{
        req("address", &S::address),
        opt("interface", &S::interface, Omit::Absent),
    };
};
template <> struct Record<Leg> {
    using S = Leg;
    static constexpr std::string_view name = "Leg";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("end", &S::end),
    };
};
// The ports key has no Omit rule, so a position that switches nothing still shows an empty list in
// the file.
template <> struct Record<TurnoutPosition> {
    using S = TurnoutPosition;
    static constexpr std::string_view name = "TurnoutPosition";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("leg", &S::leg),
        opt("ports", &S::ports),
    };
};
// Eight keys are always written: the six required ones plus toe and ports. The other five follow
// only when set, so a hand-laid turnout without import ids or timing stays short. Reading demands
// just the six.
template <> struct Record<Turnout> {
    using S = Turnout;
    static constexpr std::string_view name = "Turnout";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("node", &S::node),
        req("part_no", &S::part_no),
        // Written as null while the toe is open; the array form must hold it.
        opt("toe", &S::toe).required_in_array(),
        req("legs", &S::legs),
        req("positions", &S::positions),
        req("default_position", &S::default_position),
        opt("ports", &S::ports),
        opt("trailing", &S::trailing, Omit::Absent),
        opt("rocrail_id", &S::rocrail_id, Omit::Absent),
        opt("ov_id", &S::ov_id, Omit::Absent),
        opt("grade_allowance_pct", &S::grade_allowance_pct, Omit::Absent),
        opt("switch_time_ms", &S::switch_time_ms, Omit::Absent),
    };
};

template <> struct Record<ContactAction> {
    using S = ContactAction;
    static constexpr std::string_view name = "ContactAction";
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("position", &S::position),
    };
};
// The smallest sensor holds id, edge and offset_mm. Address is optional, so a sensor can be placed
// on the track before it is wired to a decoder.
template <> struct Record<PointSensor> {
    using S = PointSensor;
    static constexpr std::string_view name = "PointSensor";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("address", &S::address, Omit::Absent),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        opt("rocrail_id", &S::rocrail_id, Omit::Absent),
        opt("ov_id", &S::ov_id, Omit::Absent),
        opt("interface", &S::interface, Omit::Absent),
        opt("action", &S::action, Omit::Absent),
    };
};

// All three keys are required, so a distance of 0 is written out and not dropped. This table sets
// no order between from_mm and to_mm.
template <> struct Record<Interval> {
    using S = Interval;
    static constexpr std::string_view name = "Interval";
    static constexpr std::tuple fields{
        req("edge", &S::edge),
        req("from_mm", &S::from_mm),
        req("to_mm", &S::to_mm),
    };
};
// Three kinds of omission meet here: unset values such as address and power, a by_pieces flag that
// is false, and an empty circuit. A plain section therefore shrinks to id and intervals, and each
// dropped key must read back as that same state.
template <> struct Record<Section> {
    using S = Section;
    static constexpr std::string_view name = "Section";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("address", &S::address, Omit::Absent),
        req("intervals", &S::intervals),
        opt("rocrail_id", &S::rocrail_id, Omit::Absent),
        opt("ov_id", &S::ov_id, Omit::Absent),
        opt("interface", &S::interface, Omit::Absent),
        opt("block", &S::block, Omit::Absent),
        opt("by_pieces", &S::by_pieces, Omit::False),
        opt("power", &S::power, Omit::Absent),
        opt("circuit", &S::circuit, Omit::Empty),
    };
};

// No key is required, so an empty object reads as an approach. The writer still puts out label,
// enter and in whatever they hold; only stop_mm disappears, and only while unset, so a stop
// distance of 0 is kept.
template <> struct Record<Approach> {
    using S = Approach;
    static constexpr std::string_view name = "Approach";
    static constexpr std::tuple fields{
        opt("label", &S::label),
        opt("enter", &S::enter),
        opt("in", &S::in),
        opt("stop_mm", &S::stop_mm, Omit::Absent),
    };
};
// Both sides are optional to read but always written, so a block with nothing set on them still
// shows side_a and side_b.
template <> struct Record<Block> {
    using S = Block;
    static constexpr std::string_view name = "Block";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("sections", &S::sections),
        opt("side_a", &S::side_a),
        opt("side_b", &S::side_b),
        opt("rocrail_id", &S::rocrail_id, Omit::Absent),
        opt("ov_id", &S::ov_id, Omit::Absent),
    };
};

// An aspect keeps its ports key even when the list is empty, unlike the signal's own ports below.
template <> struct Record<SignalAspect> {
    using S = SignalAspect;
    static constexpr std::string_view name = "SignalAspect";
    static constexpr std::tuple fields{
        req("name", &S::name),
        opt("ports", &S::ports),
    };
};
// Ports can stand on the signal itself and on each aspect. The signal's list and its aspects are
// both dropped when empty, while kind and facing are always written, so their values are visible
// in the file even at the default.
template <> struct Record<Signal> {
    using S = Signal;
    static constexpr std::string_view name = "Signal";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("kind", &S::kind),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        opt("facing", &S::facing),
        opt("left", &S::left, Omit::False),
        opt("ports", &S::ports, Omit::Empty),
        opt("aspects", &S::aspects, Omit::Empty),
        opt("ov_id", &S::ov_id, Omit::Absent),
    };
};
// The name and the on state are written every time; a file may still leave them out, in which case
// the struct's own defaults have to serve.
template <> struct Record<Output> {
    using S = Output;
    static constexpr std::string_view name = "Output";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("name", &S::name),
        req("port", &S::port),
        opt("on", &S::on),
        opt("buildings", &S::buildings, Omit::Empty),
        opt("ov_id", &S::ov_id, Omit::Absent),
    };
};

// An angle of 0 is a set value and is written; only a position without any angle loses the key.
template <> struct Record<TablePosition> {
    using S = TablePosition;
    static constexpr std::string_view name = "TablePosition";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("edge", &S::edge),
        opt("angle_deg", &S::angle_deg, Omit::Absent),
    };
};

// Object form only: the port's keys are read from what the colour leaves.
template <> struct Record<TableOp> {
    using S = TableOp;
    static constexpr std::string_view name = "TableOp";
    // Flattening puts the keys address, interface and color side by side in one object, with no
    // nested port. The required color is named here, and the rest goes to the Port table.
    static constexpr std::tuple fields{
        flat(&S::port),
        req("color", &S::color),
    };
};
template <> struct Record<TableTrack> {
    using S = TableTrack;
    static constexpr std::string_view name = "TableTrack";
    static constexpr std::tuple fields{
        req("nr", &S::nr),
        opt("name", &S::name, Omit::Empty),
        req("node", &S::node),
        opt("ops", &S::ops, Omit::Empty),
        opt("sensor", &S::sensor, Omit::Absent),
    };
};
// The required default_position is read separately from positions; this table does not tie the two
// together. The last two lists are left out when empty, as are the outline points, so a table
// without imported tracks carries neither.
template <> struct Record<Table> {
    using S = Table;
    static constexpr std::string_view name = "Table";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("part_no", &S::part_no),
        req("kind", &S::kind),
        req("positions", &S::positions),
        req("default_position", &S::default_position),
        opt("outline", &S::outline, Omit::Empty),
        req("bridge_width_mm", &S::bridge_width_mm),
        opt("ov_id", &S::ov_id, Omit::Absent),
        opt("centre", &S::centre, Omit::Absent),
        opt("speed", &S::speed, Omit::Absent),
        opt("address", &S::address, Omit::Absent),
        opt("ov_tracks", &S::ov_tracks, Omit::Empty),
        opt("ov_turn", &S::ov_turn, Omit::Empty),
    };
};

} // namespace cv::json
