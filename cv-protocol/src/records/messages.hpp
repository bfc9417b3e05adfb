/*
 * Tables that drive the JSON codecs: a Record gives a name, a tag if the record is chosen through
 * a union, and a tuple that ties JSON keys to struct members. The CV_JSON_DEFINE macros in the
 * source files turn these tables into read and write functions, and a Union names the key whose
 * value selects the record. The order of a tuple is the order in which keys are written, and also
 * the order of elements when a tagged record arrives as an array. req marks a key that must be
 * there, opt one that may be missing, and Omit tells when writing leaves it out. Changing a string
 * or the order therefore changes what peers see.
 */
#pragma once
// The descriptions of the protocol's records: the tag beside its record's
// fields, the fields in their written order. Private to cv-protocol;
// codecs.cpp compiles them once.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/protocol/codecs.hpp"
#include "cv/sim/codecs.hpp"

namespace cv::json {

// Names are matched exactly, upper and lower case included: "viewer" reads as a role and "Viewer"
// is refused. The capitalised words that role_label returns are for display and never go through
// this table.
template <> struct EnumNames<protocol::Role> {
    static constexpr EnumName<protocol::Role> names[]{
        {protocol::Role::Controller, "controller"},
        {protocol::Role::Viewer, "viewer"},
        {protocol::Role::Editor, "editor"},
    };
};
// The strings are what travels, even though they equal the enumerators here; renaming an
// enumerator leaves the protocol as it was, renaming a string does not.
template <> struct EnumNames<protocol::PowerReason> {
    static constexpr EnumName<protocol::PowerReason> names[]{
        {protocol::PowerReason::command, "command"},
        {protocol::PowerReason::connect, "connect"},
        {protocol::PowerReason::external, "external"},
    };
};

// ---- simulator actions (tag "action") ----------------------------------------

template <> struct Record<protocol::act::Play> {
    static constexpr std::string_view name = "Play", tag = "play";
    // No fields, so the tag is the whole message. Unknown keys in an object are passed over, as in
    // {"action":"play","foo":1}, but the array form ["play",1] is refused because it has an
    // element too many.
    static constexpr std::tuple fields{};
};
template <> struct Record<protocol::act::Pause> {
    static constexpr std::string_view name = "Pause", tag = "pause";
    static constexpr std::tuple fields{};
};
// The same step can arrive as {"action":"step","ticks":10}, as ["step",10] or as
// {"action":2,"ticks":10}; the SimAction codec turns the position 2 into the tag before the fields
// are read.
template <> struct Record<protocol::act::Step> {
    using S = protocol::act::Step;
    static constexpr std::string_view name = "Step", tag = "step";
    static constexpr std::tuple fields{
        req("ticks", &S::ticks),
    };
};
template <> struct Record<protocol::act::TimeFactor> {
    using S = protocol::act::TimeFactor;
    // The tag is what senders must write, with its underscore; the name is not accepted in its
    // place. A factor of 2 is written as 2.0.
    static constexpr std::string_view name = "TimeFactor", tag = "time_factor";
    static constexpr std::tuple fields{
        req("factor", &S::factor),
    };
};
template <> struct Record<protocol::act::PauseOnObserver> {
    using S = protocol::act::PauseOnObserver;
    static constexpr std::string_view name = "PauseOnObserver", tag = "pause_on_observer";
    // kinds has no Omit, so an empty list is still written as "kinds":[]. A message without the
    // key reads as an empty list.
    static constexpr std::tuple fields{
        req("enabled", &S::enabled),
        opt("kinds", &S::kinds),
    };
};
// The SimAction codec looks up the tag through tag_key, but its error for a repeated key spells
// "action" out again, so both must change together.
template <> struct Union<protocol::SimAction> {
    static constexpr std::string_view name = "SimAction", tag_key = "action";
};

// ---- control messages (tag "type") -------------------------------------------

template <> struct Record<protocol::ctl::Registry> {
    using S = protocol::ctl::Registry;
    static constexpr std::string_view name = "Registry", tag = "Registry";
    // The items are generic JSON values that keep their number kinds: 1, -1 and 1.0 stay unsigned,
    // negative and double.
    static constexpr std::tuple fields{
        req("kind", &S::kind),
        req("items", &S::items),
    };
};
// A missing role reads as Controller, yet the role is written in every case. time_factor is
// written only when set. In the array form it comes fifth, after the tag, so
// ["Hello","x",1,"viewer",2.5] has to give the role to reach it.
template <> struct Record<protocol::ctl::Hello> {
    using S = protocol::ctl::Hello;
    static constexpr std::string_view name = "Hello", tag = "Hello";
    static constexpr std::tuple fields{
        req("client", &S::client),
        req("version", &S::version),
        opt("role", &S::role),
        opt("time_factor", &S::time_factor, Omit::Absent),
    };
};
// Being without fields, it reads from the tag alone; extra keys such as "extra":[1,2] are ignored.
template <> struct Record<protocol::ctl::SensorStateRequest> {
    static constexpr std::string_view name = "SensorStateRequest", tag = "SensorStateRequest";
    static constexpr std::tuple fields{};
};
// The payload is free JSON. Repeated keys inside it are not an error, unlike those of the message
// itself: the last one wins, so {"b":1,"a":2,"b":3} ends as a 2 and b 3.
template <> struct Record<protocol::ctl::BusResponse> {
    using S = protocol::ctl::BusResponse;
    static constexpr std::string_view name = "BusResponse", tag = "BusResponse";
    static constexpr std::tuple fields{
        req("topic", &S::topic),
        req("payload", &S::payload),
    };
};
// since and limit are optionals and vanish when unset. args is a plain JSON value whose default is
// null, so a null is left out on writing, and a received "args":null means the same as no args.
template <> struct Record<protocol::ctl::Query> {
    using S = protocol::ctl::Query;
    static constexpr std::string_view name = "Query", tag = "Query";
    static constexpr std::tuple fields{
        req("what", &S::what),
        opt("since", &S::since, Omit::Absent),
        opt("limit", &S::limit, Omit::Absent),
        opt("args", &S::args, Omit::Default),
    };
};
// The action is a union of its own with its own tag, so the key shows up at two depths:
// {"type":"SimControl","action":{"action":"pause"}}.
template <> struct Record<protocol::ctl::SimControl> {
    using S = protocol::ctl::SimControl;
    static constexpr std::string_view name = "SimControl", tag = "SimControl";
    static constexpr std::tuple fields{
        req("action", &S::action),
    };
};
// propose is written even when false, since it has no Omit. It may be missing on reading, but an
// explicit null is refused. The command is free JSON, and null is accepted there.
template <> struct Record<protocol::ctl::Edit> {
    using S = protocol::ctl::Edit;
    static constexpr std::string_view name = "Edit", tag = "Edit";
    static constexpr std::tuple fields{
        req("command", &S::command),
        opt("propose", &S::propose),
        opt("request_id", &S::request_id, Omit::Absent),
    };
};
// Here propose comes after request_id, the reverse of Edit, and is written only when true.
// ctl::History{"undo", 4} gives an action and a request_id and no propose key at all.
template <> struct Record<protocol::ctl::History> {
    using S = protocol::ctl::History;
    static constexpr std::string_view name = "History", tag = "History";
    static constexpr std::tuple fields{
        req("action", &S::action),
        opt("request_id", &S::request_id, Omit::Absent),
        opt("propose", &S::propose, Omit::False),
    };
};
// Nothing is required, so {"type":"Select"} is a full message with no ids. A null hover counts as
// not given, whereas null for ids or look_at is refused.
template <> struct Record<protocol::ctl::Select> {
    using S = protocol::ctl::Select;
    static constexpr std::string_view name = "Select", tag = "Select";
    static constexpr std::tuple fields{
        opt("ids", &S::ids),
        opt("hover", &S::hover, Omit::Absent),
        opt("look_at", &S::look_at, Omit::False),
    };
};
// The tags of this union's records also answer is_control_tag, so a new control record changes
// that answer as well.
template <> struct Union<protocol::Control> {
    static constexpr std::string_view name = "Control", tag_key = "type";
};

// ---- the frame ----------------------------------------------------------------

template <> struct Record<sim::FrameVehicle> {
    using S = sim::FrameVehicle;
    // No tag: vehicles, trains, links, cars, cables and tables are read as parts of a known type
    // and not chosen through a union.
    static constexpr std::string_view name = "FrameVehicle";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("detected", &S::detected),
        req("intervals", &S::intervals),
        opt("front", &S::front, Omit::Absent),
        opt("rear", &S::rear, Omit::Absent),
        opt("joints", &S::joints, Omit::Empty),
        opt("reversed", &S::reversed, Omit::False),
    };
};
template <> struct Record<sim::FrameTrain> {
    using S = sim::FrameTrain;
    static constexpr std::string_view name = "FrameTrain";
    // Leaving out an optional key does not move the others: a train that runs forwards with
    // headlights unset is written as id, speed_mm_s, vehicles.
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("speed_mm_s", &S::speed_mm_s),
        opt("backwards", &S::backwards, Omit::False),
        opt("headlights", &S::headlights, Omit::Absent),
        req("vehicles", &S::vehicles),
    };
};
template <> struct Record<sim::FrameLink> {
    using S = sim::FrameLink;
    static constexpr std::string_view name = "FrameLink";
    static constexpr std::tuple fields{
        req("front", &S::front),
        req("rear", &S::rear),
    };
};
template <> struct Record<sim::FrameCar> {
    using S = sim::FrameCar;
    static constexpr std::string_view name = "FrameCar";
    // A car without trailers or functions has neither key, so a reader must take a missing list as
    // an empty one.
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("vehicle", &S::vehicle),
        req("front", &S::front),
        req("rear", &S::rear),
        opt("trailers", &S::trailers, Omit::Empty),
        req("steering_deg", &S::steering_deg),
        req("speed_mm_s", &S::speed_mm_s),
        req("state", &S::state),
        opt("functions", &S::functions, Omit::Empty),
    };
};
template <> struct Record<sim::FrameCable> {
    using S = sim::FrameCable;
    static constexpr std::string_view name = "FrameCable";
    // A missing running key stands for false, not for an unknown state.
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("cabins", &S::cabins),
        opt("running", &S::running, Omit::False),
    };
};
template <> struct Record<sim::FrameTable> {
    using S = sim::FrameTable;
    static constexpr std::string_view name = "FrameTable";
    // The two omissions differ: angle_deg is dropped when it is unset, so an angle of 0 is still
    // sent, while moving is dropped when it is false.
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("position", &S::position),
        opt("angle_deg", &S::angle_deg, Omit::Absent),
        opt("moving", &S::moving, Omit::False),
    };
};
// The only record of this section with a tag. frame_from_content reads a frame through this same
// description directly, without a union around it.
template <> struct Record<sim::Frame> {
    using S = sim::Frame;
    static constexpr std::string_view name = "Frame", tag = "Frame";
    // trains, turnouts and occupied are required and so are written even when empty. The lists
    // from signals on are dropped when empty, which keeps frames short for layouts that have none
    // of these.
    static constexpr std::tuple fields{
        req("sim_time_ms", &S::sim_time_ms),
        req("running", &S::running),
        req("time_factor", &S::time_factor),
        req("power", &S::power),
        req("trains", &S::trains),
        req("turnouts", &S::turnouts),
        req("occupied", &S::occupied),
        opt("signals", &S::signals, Omit::Empty),
        opt("lights", &S::lights, Omit::Empty),
        opt("tables", &S::tables, Omit::Empty),
        opt("cable_cars", &S::cable_cars, Omit::Empty),
        opt("cars", &S::cars, Omit::Empty),
        opt("ir_lit", &S::ir_lit, Omit::Empty),
        opt("ir_states", &S::ir_states, Omit::Empty),
        opt("barriers_down", &S::barriers_down, Omit::Empty),
    };
};

// ---- server messages (tag "type") ---------------------------------------------

template <> struct Record<protocol::PhotoView> {
    using S = protocol::PhotoView;
    // Has no tag, as it is not a message by itself; PhotoView::from_content reads it from a bare
    // JSON value.
    static constexpr std::string_view name = "PhotoView";
    static constexpr std::tuple fields{
        req("path", &S::path),
        req("camera", &S::camera),
        req("target", &S::target),
        req("fov_deg", &S::fov_deg),
        req("opacity", &S::opacity),
    };
};
template <> struct Record<protocol::msg::Welcome> {
    using S = protocol::msg::Welcome;
    static constexpr std::string_view name = "Welcome", tag = "Welcome";
    static constexpr std::tuple fields{
        req("sim_version", &S::sim_version),
        req("protocol_version", &S::protocol_version),
        req("layout_name", &S::layout_name),
    };
};
template <> struct Record<protocol::msg::Sensor> {
    using S = protocol::msg::Sensor;
    static constexpr std::string_view name = "Sensor", tag = "Sensor";
    // interface is written only when set, here and in AccessoryState and Power, so a reader must
    // not count on the key.
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("active", &S::active),
        req("sim_time_ms", &S::sim_time_ms),
        opt("interface", &S::interface, Omit::Absent),
    };
};
template <> struct Record<protocol::msg::AccessoryState> {
    using S = protocol::msg::AccessoryState;
    static constexpr std::string_view name = "AccessoryState", tag = "AccessoryState";
    static constexpr std::tuple fields{
        req("address", &S::address),
        req("position", &S::position),
        opt("interface", &S::interface, Omit::Absent),
    };
};
// Shares its tag with the client's power command, but reason is required here.
// {"type":"Power","on":true} is a good client line and no valid server message.
template <> struct Record<protocol::msg::Power> {
    using S = protocol::msg::Power;
    static constexpr std::string_view name = "Power", tag = "Power";
    static constexpr std::tuple fields{
        req("on", &S::on),
        req("reason", &S::reason),
        opt("interface", &S::interface, Omit::Absent),
    };
};
template <> struct Record<protocol::msg::SensorSnapshot> {
    using S = protocol::msg::SensorSnapshot;
    static constexpr std::string_view name = "SensorSnapshot", tag = "SensorSnapshot";
    // active must be present even if nothing is active, while on_interfaces may be missing and
    // then means empty.
    static constexpr std::tuple fields{
        req("active", &S::active),
        req("sim_time_ms", &S::sim_time_ms),
        opt("on_interfaces", &S::on_interfaces, Omit::Empty),
    };
};
template <> struct Record<protocol::msg::QueryResult> {
    using S = protocol::msg::QueryResult;
    static constexpr std::string_view name = "QueryResult", tag = "QueryResult";
    static constexpr std::tuple fields{
        req("what", &S::what),
        req("data", &S::data),
    };
};
template <> struct Record<protocol::msg::Event> {
    using S = protocol::msg::Event;
    static constexpr std::string_view name = "Event", tag = "Event";
    static constexpr std::tuple fields{
        req("event", &S::event),
    };
};
template <> struct Record<protocol::msg::Error> {
    using S = protocol::msg::Error;
    static constexpr std::string_view name = "Error", tag = "Error";
    static constexpr std::tuple fields{
        req("message", &S::message),
    };
};
template <> struct Record<protocol::msg::BusRequest> {
    using S = protocol::msg::BusRequest;
    static constexpr std::string_view name = "BusRequest", tag = "BusRequest";
    static constexpr std::tuple fields{
        req("topic", &S::topic),
        req("payload", &S::payload),
    };
};
// Only ok is certain to be there. An edit with request_id 3, no message and a null result is
// written as {"type":"EditResult","request_id":3,"ok":true}.
template <> struct Record<protocol::msg::EditResult> {
    using S = protocol::msg::EditResult;
    static constexpr std::string_view name = "EditResult", tag = "EditResult";
    static constexpr std::tuple fields{
        opt("request_id", &S::request_id, Omit::Absent),
        req("ok", &S::ok),
        opt("message", &S::message, Omit::Empty),
        opt("result", &S::result, Omit::Default),
    };
};
template <> struct Record<protocol::msg::LayoutChanged> {
    using S = protocol::msg::LayoutChanged;
    static constexpr std::string_view name = "LayoutChanged", tag = "LayoutChanged";
    static constexpr std::tuple fields{
        req("revision", &S::revision),
    };
};
// front is written in every case, though a line without it still reads.
template <> struct Record<protocol::msg::Window> {
    using S = protocol::msg::Window;
    static constexpr std::string_view name = "Window", tag = "Window";
    static constexpr std::tuple fields{
        req("x", &S::x),
        req("y", &S::y),
        req("width", &S::width),
        req("height", &S::height),
        opt("front", &S::front),
    };
};
// With no photo set the message shrinks to {"type":"Photo"}, so a missing key is a valid state and
// not an error.
template <> struct Record<protocol::msg::Photo> {
    using S = protocol::msg::Photo;
    static constexpr std::string_view name = "Photo", tag = "Photo";
    static constexpr std::tuple fields{
        opt("photo", &S::photo, Omit::Absent),
    };
};
// Close to the client's Select, but ids is required here and from is added, so the two
// descriptions cannot stand in for each other.
template <> struct Record<protocol::msg::Selection> {
    using S = protocol::msg::Selection;
    static constexpr std::string_view name = "Selection", tag = "Selection";
    static constexpr std::tuple fields{
        req("ids", &S::ids),
        opt("hover", &S::hover, Omit::Absent),
        opt("look_at", &S::look_at, Omit::False),
        req("from", &S::from),
    };
};
// The name differs from the C++ type. The key must match the literal "type" that
// ServerMsg::from_line counts before it calls the union.
template <> struct Union<protocol::ServerMsgKind> {
    static constexpr std::string_view name = "ServerMsg", tag_key = "type";
};

// ---- query answers ------------------------------------------------------------

template <> struct Record<sim::GradeRun> {
    using S = sim::GradeRun;
    // Has no tag either. stalled_at_mm is the one key that may be missing, and it is left out when
    // no value is set.
    static constexpr std::string_view name = "GradeRun";
    static constexpr std::tuple fields{
        req("run", &S::run),
        req("edge", &S::edge),
        req("grade_pct", &S::grade_pct),
        req("train", &S::train),
        req("train_length_mm", &S::train_length_mm),
        req("entry_speed_mm_s", &S::entry_speed_mm_s),
        req("min_speed_mm_s", &S::min_speed_mm_s),
        opt("stalled_at_mm", &S::stalled_at_mm, Omit::Absent),
        req("text", &S::text),
    };
};

} // namespace cv::json
