#pragma once
// The codecs of the simulator's records that cross its boundary: the
// command-station commands (tag "type") and the event log (tag "kind"),
// compiled once inside cv-sim, where their descriptions are private. The
// protocol's messages carry commands and events through these declarations.

#include <string>

#include "cv/json/codec.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/event.hpp"

namespace cv::json {

CV_JSON_DECLARE_ENUM(cv::sim::Position);

CV_JSON_DECLARE_RECORD(cv::sim::cmd::Power);
CV_JSON_DECLARE_RECORD(cv::sim::cmd::LocoSpeed);
CV_JSON_DECLARE_RECORD(cv::sim::cmd::LocoFunction);
CV_JSON_DECLARE_RECORD(cv::sim::cmd::EmergencyStop);
CV_JSON_DECLARE_RECORD(cv::sim::cmd::Accessory);
CV_JSON_DECLARE_RECORD(cv::sim::cmd::SetTurnout);
CV_JSON_DECLARE_CODEC(cv::sim::Command);

CV_JSON_DECLARE_RECORD(cv::sim::event::Command);
CV_JSON_DECLARE_RECORD(cv::sim::event::Sensor);
CV_JSON_DECLARE_RECORD(cv::sim::event::TurnoutMoved);
CV_JSON_DECLARE_RECORD(cv::sim::event::AccessoryState);
CV_JSON_DECLARE_RECORD(cv::sim::event::Power);
CV_JSON_DECLARE_RECORD(cv::sim::event::Placed);
CV_JSON_DECLARE_RECORD(cv::sim::event::Ignored);
CV_JSON_DECLARE_RECORD(cv::sim::event::Uncoupled);
CV_JSON_DECLARE_RECORD(cv::sim::event::Coupled);
CV_JSON_DECLARE_RECORD(cv::sim::event::Collision);
CV_JSON_DECLARE_RECORD(cv::sim::event::RunThrough);
CV_JSON_DECLARE_RECORD(cv::sim::event::Overrun);
CV_JSON_DECLARE_RECORD(cv::sim::event::TwoTrainsInBlock);
CV_JSON_DECLARE_RECORD(cv::sim::event::UndetectedInBlock);
CV_JSON_DECLARE_RECORD(cv::sim::event::TurnoutMovedUnderTrain);
CV_JSON_DECLARE_RECORD(cv::sim::event::Stalled);
CV_JSON_DECLARE_RECORD(cv::sim::event::Short);
CV_JSON_DECLARE_RECORD(cv::sim::event::TableMoved);
CV_JSON_DECLARE_RECORD(cv::sim::event::TableMovedUnderTrain);
CV_JSON_DECLARE_RECORD(cv::sim::event::ContactLost);
CV_JSON_DECLARE_RECORD(cv::sim::event::ContactRegained);
CV_JSON_DECLARE_RECORD(cv::sim::event::CarTrigger);
CV_JSON_DECLARE_RECORD(cv::sim::event::CarLostGuide);
CV_JSON_DECLARE_CODEC(cv::sim::EventKind);

// {"t_ms": .., "kind": .., <the kind's fields>}; read back from any key order.
template <> struct Codec<sim::SimEvent> {
    static std::string expected();
    static Status read(const Value &v, sim::SimEvent &out, const ReadCtx &ctx);
    static void write(Writer &w, const sim::SimEvent &e);
};

} // namespace cv::json
