#pragma once
// "Send to Dispatcher": what the plan and the trains file have that
// Orvinta lacks is created in Orvinta, in stages (the objects; the blocks
// and trains; a drawing of the plan on a panel of its own; its routes), and
// Orvinta's answers bring the new uuids back into the plan.
//
// A `Dispatch` is the state of one send: `dispatch::send` makes it with the
// requests of the first stage, and `dispatch::on_bus_response` takes each
// answer and gives the requests of the stages that follow. The owner sends
// the requests to Orvinta in list order. JSON objects built here hold their
// keys in ascending byte order; lengths and distances are sent as unsigned
// integers, rounded, clamped to 0 … 4294967295, 0 when not finite.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::ov {

// A topic and a payload for Orvinta's bus, as the server's BusRequest carries them.
struct BusRequest {
    std::string topic;
    json::Value payload;
    bool operator==(const BusRequest &) const = default;
};

// One object Orvinta has, to be updated: its layout id and the fields sent.
struct OvUpdate {
    std::string id;
    json::Value fields; // an object
    bool operator==(const OvUpdate &) const = default;
};

struct UpdateCounts {
    u64 updated = 0;
    u64 refused = 0;
    bool operator==(const UpdateCounts &) const = default;
};

enum class Stage : std::uint8_t { objects = 0, blocks_and_trains = 1, drawing = 2, routes = 3, finished = 4 };

namespace detail {
struct LinksMemo;
}

// What one stage of a send works out for a later one. Copies share it, and
// it is no part of the send's value: two sends in the same state compare
// equal whatever either remembers.
struct StageMemo {
    std::shared_ptr<const detail::LinksMemo> links; // from the blocks stage
    bool operator==(const StageMemo &) const { return true; }
};

struct Dispatch {
    std::string central_id; // Orvinta's interface for the simulator: every object created names it
    std::string panel_id;   // the panel the drawing fills
    std::vector<json::Value> panels; // the registries' "panels" as received
    std::vector<std::string> log;
    // Request id → per item, the layout ids it stands for (empty for updates).
    std::map<std::string, std::vector<std::vector<std::string>>> pending;
    std::map<std::string, std::string> car_uuids; // layout car id → Orvinta car
    // Update request id → (kind, layout id).
    std::map<std::string, std::pair<std::string, std::string>> pending_updates;
    std::map<std::string, UpdateCounts> update_counts; // by kind
    std::map<std::string, json::Value> block_signals;  // Orvinta block uuid → its "signals"
    bool refused = false;
    bool draw = false;
    Stage stage = Stage::objects;
    StageMemo memo;
    bool operator==(const Dispatch &) const = default;

    // One "<kind>.registry.request" creating the items ("<kind>: <n> to
    // create"); nothing for no items. `ids` holds one list per item.
    void request_add_many(std::vector<BusRequest> &out, std::string_view kind, std::string_view request_id,
                          std::vector<std::vector<std::string>> ids, std::vector<json::Value> items);
    // One request per update, ids "cv-update-<kind>-<i>" ("<kind>: <n> to update").
    void request_updates(std::vector<BusRequest> &out, std::string_view kind, std::vector<OvUpdate> updates);
    // Whether the payload answers a request still pending.
    bool awaits(const json::Value &payload) const;
};

// {"ramp_mm"} and, when the run leaves more room than the ramp takes,
// "pre_at": {"after_mm", "sensor"}; the room is the run less 60 mm.
json::Value ramp_entry(std::string_view sensor, double run_mm, double limit_mm);

// The longest braking ramp the trains need, mm: from 80 % to 10 % of top
// speed, with a margin of 20 %; 400 without a locomotive.
double ramp_limit(const TrainsFile &t);

// A random uuid of version 4 (8-4-4-4-12 lowercase hex digits), from the
// system's cryptographic random source.
std::string new_uuid_v4();

namespace dispatch {

struct Started {
    Dispatch dispatch;
    std::vector<BusRequest> requests;
};

// The first stage of a send, or one of three refusals: no Corvane central
// in Orvinta, no blocks in the layout, a "Corvane" panel already there
// when drawing. Changes the trains file only on success (the `ov_id` of
// the locos Orvinta already has).
[[nodiscard]] Result<Started> send(const Layout &l, TrainsFile &trains, const OvRegistry &r,
                                   const json::Value &registries, bool draw);

// A loco's "profile": its speed levels, calibration and braking distance.
json::Value loco_profile(const LocoSpec &spec);
// Orvinta's name for the aspect of a signal of this kind ("Proceed", "ExpectStop", …).
std::string ov_aspect_name(SignalKind kind, std::string_view aspect);
// Aspect name → the accessory commands that show it.
json::Value signal_wiring(const Signal &s, const std::vector<SignalAspect> &aspects);

// One answer from Orvinta: the uuids it gives go into the layout, the
// trains file and the dispatch, its refusals into the log; the requests of
// the next stage when this answer ended one. Never fails.
std::vector<BusRequest> on_bus_response(Dispatch &d, Layout &l, TrainsFile &trains, const OvRegistry &r,
                                        std::string_view topic, const json::Value &payload);

BusRequest route_generator_request(json::Value payload);

// The blocks of the layout and the consists Orvinta lacks; when there is
// nothing to send, straight on to the drawing.
std::vector<BusRequest> send_blocks_and_trains(Dispatch &d, const Layout &l, const TrainsFile &trains,
                                               const OvRegistry &r);

} // namespace dispatch

// The length of every block in mm, by id: the block proposal's where it
// knows the block, else measured on a simulator built for the purpose.
std::map<std::string, double> measure_block_lengths(const Layout &l);

} // namespace cv::ov
