#pragma once
// What the server sends: one message per line, compact JSON, tag "type"
// first and the members in their order, optional members left out rather
// than written as null, generic values with sorted keys, one final line
// feed.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/value.hpp"
#include "cv/protocol/any_value.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/frame.hpp"

namespace cv::protocol {

inline constexpr const char *kSimVersion = "0.2.0";
inline constexpr std::uint32_t kProtocolVersion = 1;

// Why track power changed: "command" (a Power command just before), "connect"
// (the state told after Welcome), "external" (anything else).
enum class PowerReason : std::uint8_t { command, connect, external };

// A photo of the layout the editor shows; camera and target in mm.
struct PhotoView {
    std::string path;
    sim::Point camera{};
    sim::Point target{};
    double fov_deg = 0;
    double opacity = 1;
    bool operator==(const PhotoView &) const = default;

    // Reads the value of a Photo message's "photo" key (not null).
    [[nodiscard]] static Result<PhotoView> from_content(json::Value v);
};

namespace msg {
struct Welcome {
    std::string sim_version = kSimVersion;
    std::uint32_t protocol_version = kProtocolVersion;
    std::string layout_name;
    bool operator==(const Welcome &) const = default;
};
struct Sensor {
    std::uint16_t address = 0;
    bool active = false;
    u64 sim_time_ms = 0;
    std::optional<std::string> interface;
    bool operator==(const Sensor &) const = default;
};
struct AccessoryState {
    std::uint16_t address = 0;
    sim::Position position = sim::Position::Red;
    std::optional<std::string> interface;
    bool operator==(const AccessoryState &) const = default;
};
struct Power {
    bool on = false;
    PowerReason reason = PowerReason::external;
    std::optional<std::string> interface;
    bool operator==(const Power &) const = default;
};
struct SensorSnapshot {
    std::vector<std::uint16_t> active; // without interface: ascending, each once
    u64 sim_time_ms = 0;
    // (interface, address), by interface then address
    std::vector<std::pair<std::string, std::uint16_t>> on_interfaces;
    bool operator==(const SensorSnapshot &) const = default;
};
struct QueryResult {
    std::string what;
    AnyValue data;
    bool operator==(const QueryResult &) const = default;
};
struct Event {
    AnyValue event; // the event's value form
    bool operator==(const Event &) const = default;
};
struct Error {
    std::string message;
    bool operator==(const Error &) const = default;
};
struct BusRequest {
    std::string topic;
    AnyValue payload;
    bool operator==(const BusRequest &) const = default;
};
struct EditResult {
    std::optional<u64> request_id;
    bool ok = false;
    std::string message; // the error text; left out when empty
    AnyValue result;     // left out when null
    bool operator==(const EditResult &) const = default;
};
struct LayoutChanged {
    u64 revision = 0;
    bool operator==(const LayoutChanged &) const = default;
};
// A screen rectangle in physical pixels.
struct Window {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool front = false;
    bool operator==(const Window &) const = default;
};
struct Photo {
    std::optional<PhotoView> photo; // none: no photo is shown any more
    bool operator==(const Photo &) const = default;
};
struct Selection {
    std::vector<std::string> ids;
    std::optional<std::string> hover;
    bool look_at = false;
    std::string from; // who selected: "editor" or a client's name
    bool operator==(const Selection &) const = default;
};
} // namespace msg

using ServerMsgKind =
    std::variant<msg::Welcome, msg::Sensor, msg::AccessoryState, msg::Power, msg::SensorSnapshot,
                 msg::QueryResult, sim::Frame, msg::Event, msg::Error, msg::BusRequest,
                 msg::EditResult, msg::LayoutChanged, msg::Window, msg::Photo, msg::Selection>;

struct ServerMsg {
    ServerMsgKind kind;

    template <class M>
    ServerMsg(M m) : kind(std::move(m)) {}
    bool operator==(const ServerMsg &) const = default;

    // The whole line, its line feed included. Numbers that are not finite
    // are written as null; it never fails.
    std::string to_line() const;

    // Decodes one received line without its line end. The line is one JSON
    // object tagged by "type" (anywhere among its members, exactly once) or
    // the array form [tag, fields...]; unknown members are skipped, a
    // repeated member is refused, and anything after the value fails with
    // "trailing characters". Generic values are kept in key order.
    [[nodiscard]] static Result<ServerMsg> from_line(std::string_view line);
};

// Reads a frame from a Frame message's members (the "type" key taken out,
// or skipped): object or array form, missing lists empty. Lengths and points
// are in mm, points written as [x, y, z]; the groups a table of the frame
// holds per object (interval, turnout, signal, IR state) are written as
// arrays.
[[nodiscard]] Result<sim::Frame> frame_from_content(json::Value v);

} // namespace cv::protocol
