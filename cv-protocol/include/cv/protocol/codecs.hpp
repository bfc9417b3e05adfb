/*
 * Declares how the protocol's enums, records and variants are read from JSON values and written as
 * text, by specialising the JSON library's Codec for each type. Types whose wire form is not a
 * plain object of their members are spelled out first; macros declare the rest. A specialisation
 * has to be declared before the first use that would instantiate it, so code that reads or writes
 * these types includes this header beforehand.
 */
#pragma once
// The codecs of the protocol's records, compiled once inside cv-protocol
// where their descriptions are private: the server writes with them and
// cv-mcp reads the same messages back with them.

#include <string>

#include "cv/json/codec.hpp"
#include "cv/protocol/answers.hpp"
#include "cv/protocol/any_value.hpp"
#include "cv/protocol/client_msg.hpp"
#include "cv/protocol/frame.hpp"
#include "cv/protocol/role.hpp"
#include "cv/protocol/server_msg.hpp"

namespace cv::json {

// Sorting the keys belongs to this type. A bare json::Value member, as in the client's control
// messages, has no such codec, which is why ClientMsg puts those values in key order itself.
template <> struct Codec<protocol::AnyValue> {
    static std::string expected() { return "any value"; }
    static Status read(const Value &v, protocol::AnyValue &out, const ReadCtx &ctx);
    static void write(Writer &w, const protocol::AnyValue &v);
};
// The array-written groups of a frame.
template <> struct Codec<protocol::FrameInterval> {
    // The place in the array gives the meaning, as no member names are sent: edge "e1" from 0 to
    // 250 is ["e1", 0, 250].
    static std::string expected() { return "a tuple of size 3"; }
    static Status read(const Value &v, protocol::FrameInterval &out, const ReadCtx &ctx);
    static void write(Writer &w, const protocol::FrameInterval &v);
};
template <> struct Codec<protocol::FrameTurnout> {
    // Same size as an interval but other types: id, position name, pending flag.
    static std::string expected() { return "a tuple of size 3"; }
    static Status read(const Value &v, protocol::FrameTurnout &out, const ReadCtx &ctx);
    static void write(Writer &w, const protocol::FrameTurnout &v);
};
// Tag "action" by name or by position 0 … 4.
template <> struct Codec<protocol::SimAction> {
    // Positions count in the order of the variant's alternatives, so 2 means Step.
    static std::string expected() { return "internally tagged enum SimAction"; }
    static Status read(const Value &v, protocol::SimAction &out, const ReadCtx &ctx);
    static void write(Writer &w, const protocol::SimAction &v);
};

// These give the lower-case wire names, which json::name returns; role_label has the capitalised
// ones for logs.
CV_JSON_DECLARE_ENUM(cv::protocol::Role);
CV_JSON_DECLARE_ENUM(cv::protocol::PowerReason);

CV_JSON_DECLARE_RECORD(cv::protocol::act::Play);
CV_JSON_DECLARE_RECORD(cv::protocol::act::Pause);
CV_JSON_DECLARE_RECORD(cv::protocol::act::Step);
CV_JSON_DECLARE_RECORD(cv::protocol::act::TimeFactor);
CV_JSON_DECLARE_RECORD(cv::protocol::act::PauseOnObserver);

CV_JSON_DECLARE_RECORD(cv::protocol::ctl::Registry);
CV_JSON_DECLARE_RECORD(cv::protocol::ctl::Hello);
CV_JSON_DECLARE_RECORD(cv::protocol::ctl::SensorStateRequest);
CV_JSON_DECLARE_RECORD(cv::protocol::ctl::BusResponse);
CV_JSON_DECLARE_RECORD(cv::protocol::ctl::Query);
CV_JSON_DECLARE_RECORD(cv::protocol::ctl::SimControl);
CV_JSON_DECLARE_RECORD(cv::protocol::ctl::Edit);
CV_JSON_DECLARE_RECORD(cv::protocol::ctl::History);
CV_JSON_DECLARE_RECORD(cv::protocol::ctl::Select);
// The alternatives hold no tag member, so "type" is handled here, for the variant as a whole;
// ClientMsg::parse and to_line both go through this codec.
CV_JSON_DECLARE_CODEC(cv::protocol::Control);

CV_JSON_DECLARE_RECORD(cv::protocol::FrameVehicle);
CV_JSON_DECLARE_RECORD(cv::protocol::FrameTrain);
CV_JSON_DECLARE_RECORD(cv::protocol::FrameLink);
CV_JSON_DECLARE_RECORD(cv::protocol::FrameCar);
CV_JSON_DECLARE_RECORD(cv::protocol::FrameCable);
CV_JSON_DECLARE_RECORD(cv::protocol::FrameTable);
CV_JSON_DECLARE_RECORD(cv::protocol::Frame);

CV_JSON_DECLARE_RECORD(cv::protocol::PhotoView);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::Welcome);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::Sensor);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::AccessoryState);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::Power);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::SensorSnapshot);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::QueryResult);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::Event);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::Error);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::BusRequest);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::EditResult);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::LayoutChanged);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::Window);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::Photo);
CV_JSON_DECLARE_RECORD(cv::protocol::msg::Selection);
CV_JSON_DECLARE_CODEC(cv::protocol::ServerMsgKind);

CV_JSON_DECLARE_RECORD(cv::protocol::GradeRun);

} // namespace cv::json
