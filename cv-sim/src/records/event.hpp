/*
 * Gives the JSON layer a compile-time table for each event kind. A Record specialisation pairs
 * each JSON key with a pointer to the struct member that holds its value, and the Union
 * specialisation at the end names the key whose value, the record's tag, tells the kinds apart.
 * Key strings and member names are independent: renaming a member stops the build at its pointer,
 * while changing a string alone still compiles and changes the form of the log. Being explicit
 * specialisations, they must be seen before any code that uses Record or Union with these types.
 */
#pragma once
// JSON form of the event log: one description per kind. A kind is written
// as {"kind": <name>, <fields in order>}, an absent interface left out; an
// event puts its "t_ms" in front of the kind's members.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/sim/codecs.hpp"
#include "cv/sim/event.hpp"
#include "records/command.hpp"

namespace cv::json {

// Command, Sensor, AccessoryState and Power are the four kinds that carry an interface, in each
// case as the last field. Omit::Absent drops the key instead of writing a null, so whatever reads
// the log has to accept both shapes.
template <> struct Record<sim::event::Command> {
    using S = sim::event::Command;
    static constexpr std::string_view name = "Command", tag = "Command";
    // The tuple's type is deduced from the req and opt calls, so a field is added by adding a
    // line. The order of the lines is the order of the keys in the written object.
    static constexpr std::tuple fields{
        req("command", &S::command),
        opt("interface", &S::interface, Omit::Absent),
    };
};
template <> struct Record<sim::event::Sensor> {
    using S = sim::event::Sensor;
    static constexpr std::string_view name = "Sensor", tag = "Sensor";
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("active", &S::active),
        req("sensor", &S::sensor),
        opt("interface", &S::interface, Omit::Absent),
    };
};
// Names the turnout itself, whereas AccessoryState below gives a position under an address. Both
// have a position key, so the tag and not that key tells them apart.
template <> struct Record<sim::event::TurnoutMoved> {
    using S = sim::event::TurnoutMoved;
    static constexpr std::string_view name = "TurnoutMoved", tag = "TurnoutMoved";
    static constexpr std::tuple fields{
        req("turnout", &S::turnout),
        req("position", &S::position),
    };
};
template <> struct Record<sim::event::AccessoryState> {
    using S = sim::event::AccessoryState;
    static constexpr std::string_view name = "AccessoryState", tag = "AccessoryState";
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("position", &S::position),
        opt("interface", &S::interface, Omit::Absent),
    };
};
// With on true and no interface the kind's part is {"kind": "Power", "on": true}.
template <> struct Record<sim::event::Power> {
    using S = sim::event::Power;
    static constexpr std::string_view name = "Power", tag = "Power";
    static constexpr std::tuple fields{
        req("on", &S::on),
        opt("interface", &S::interface, Omit::Absent),
    };
};
template <> struct Record<sim::event::Placed> {
    using S = sim::event::Placed;
    static constexpr std::string_view name = "Placed", tag = "Placed";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("block", &S::block),
    };
};
template <> struct Record<sim::event::Ignored> {
    using S = sim::event::Ignored;
    static constexpr std::string_view name = "Ignored", tag = "Ignored";
    static constexpr std::tuple fields{
        req("reason", &S::reason),
    };
};
template <> struct Record<sim::event::Uncoupled> {
    using S = sim::event::Uncoupled;
    static constexpr std::string_view name = "Uncoupled", tag = "Uncoupled";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("left", &S::left),
    };
};
template <> struct Record<sim::event::Coupled> {
    using S = sim::event::Coupled;
    static constexpr std::string_view name = "Coupled", tag = "Coupled";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("with", &S::with),
    };
};
template <> struct Record<sim::event::Collision> {
    using S = sim::event::Collision;
    static constexpr std::string_view name = "Collision", tag = "Collision";
    static constexpr std::tuple fields{
        req("trains", &S::trains),
    };
};
template <> struct Record<sim::event::RunThrough> {
    using S = sim::event::RunThrough;
    static constexpr std::string_view name = "RunThrough", tag = "RunThrough";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("turnout", &S::turnout),
    };
};
template <> struct Record<sim::event::Overrun> {
    using S = sim::event::Overrun;
    static constexpr std::string_view name = "Overrun", tag = "Overrun";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("node", &S::node),
    };
};
// UndetectedInBlock below has the same two keys in the same order, so the objects of these two
// kinds differ in the tag alone.
template <> struct Record<sim::event::TwoTrainsInBlock> {
    using S = sim::event::TwoTrainsInBlock;
    static constexpr std::string_view name = "TwoTrainsInBlock", tag = "TwoTrainsInBlock";
    static constexpr std::tuple fields{
        req("block", &S::block),
        req("trains", &S::trains),
    };
};
template <> struct Record<sim::event::UndetectedInBlock> {
    using S = sim::event::UndetectedInBlock;
    static constexpr std::string_view name = "UndetectedInBlock", tag = "UndetectedInBlock";
    static constexpr std::tuple fields{
        req("block", &S::block),
        req("trains", &S::trains),
    };
};
// Has trains where TurnoutMoved has position, so the turnout's position can't be read from this
// record. TableMovedUnderTrain stands in the same relation to TableMoved.
template <> struct Record<sim::event::TurnoutMovedUnderTrain> {
    using S = sim::event::TurnoutMovedUnderTrain;
    static constexpr std::string_view name = "TurnoutMovedUnderTrain",
                                      tag = "TurnoutMovedUnderTrain";
    static constexpr std::tuple fields{
        req("turnout", &S::turnout),
        req("trains", &S::trains),
    };
};
// The key carries the unit, as offset_mm and speed_mm_s do further down. The table applies no
// scaling, so the member itself must hold the value in that unit.
template <> struct Record<sim::event::Stalled> {
    using S = sim::event::Stalled;
    static constexpr std::string_view name = "Stalled", tag = "Stalled";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("grade_pct", &S::grade_pct),
    };
};
template <> struct Record<sim::event::Short> {
    using S = sim::event::Short;
    static constexpr std::string_view name = "Short", tag = "Short";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("turnout", &S::turnout),
    };
};
template <> struct Record<sim::event::TableMoved> {
    using S = sim::event::TableMoved;
    static constexpr std::string_view name = "TableMoved", tag = "TableMoved";
    static constexpr std::tuple fields{
        req("table", &S::table),
        req("position", &S::position),
    };
};
template <> struct Record<sim::event::TableMovedUnderTrain> {
    using S = sim::event::TableMovedUnderTrain;
    static constexpr std::string_view name = "TableMovedUnderTrain", tag = "TableMovedUnderTrain";
    static constexpr std::tuple fields{
        req("table", &S::table),
        req("trains", &S::trains),
    };
};
// The place is an edge and an offset on it. ContactRegained below repeats neither, so a reader
// that matches the two has the train to go by.
template <> struct Record<sim::event::ContactLost> {
    using S = sim::event::ContactLost;
    static constexpr std::string_view name = "ContactLost", tag = "ContactLost";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
    };
};
template <> struct Record<sim::event::ContactRegained> {
    using S = sim::event::ContactRegained;
    static constexpr std::string_view name = "ContactRegained", tag = "ContactRegained";
    static constexpr std::tuple fields{
        req("train", &S::train),
        req("pushed", &S::pushed),
    };
};
// Gives the car's place as plain x and y members, not as an edge with an offset like CarLostGuide
// below.
template <> struct Record<sim::event::CarTrigger> {
    using S = sim::event::CarTrigger;
    static constexpr std::string_view name = "CarTrigger", tag = "CarTrigger";
    static constexpr std::tuple fields{
        req("car", &S::car),
        req("source", &S::source),
        req("command", &S::command),
        req("effect", &S::effect),
        req("x", &S::x),
        req("y", &S::y),
        req("speed_mm_s", &S::speed_mm_s),
    };
};
template <> struct Record<sim::event::CarLostGuide> {
    using S = sim::event::CarLostGuide;
    static constexpr std::string_view name = "CarLostGuide", tag = "CarLostGuide";
    static constexpr std::tuple fields{
        req("car", &S::car),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        req("reason", &S::reason),
    };
};

// No kinds are listed here, so they come from sim::EventKind itself. A kind added there needs a
// Record of its own above, with a tag that no other kind uses, since the tag is what identifies
// the kind in the log.
template <> struct Union<sim::EventKind> {
    static constexpr std::string_view name = "EventKind", tag_key = "kind";
};

} // namespace cv::json
