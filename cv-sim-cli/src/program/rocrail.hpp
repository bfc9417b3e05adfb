#pragma once
// A Rocrail plan (`plan.xml`): its blocks, sensors, switches, routes, locos
// and tracks as far as `check --rocrail` needs them, and the checklist of
// what the layout and the trains file do not cover yet (by `rocrail_id`).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"

namespace cv::program::rocrail {

struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::string ori = "west";
    bool operator==(const Position &) const = default;
};

struct FbEvent {
    std::string id;
    std::string action;
    std::string from;
    std::string byroute;
    bool operator==(const FbEvent &) const = default;
};

struct RrBlock {
    std::string id;
    Position pos;
    std::optional<double> len;
    std::vector<FbEvent> fbevents;
    bool operator==(const RrBlock &) const = default;
};

struct RrSensor {
    std::string id;
    std::uint16_t bus = 0;
    std::uint16_t addr = 0;
    std::optional<std::string> blockid;
    std::vector<std::string> routeids;
    Position pos;
    bool operator==(const RrSensor &) const = default;
};

struct RrSwitch {
    std::string id;
    std::string type = "default";
    std::uint16_t addr1 = 0, port1 = 0, addr2 = 0, port2 = 0;
    bool inv = false, inv2 = false, dir = false;
    std::vector<std::string> routeids;
    Position pos;
    bool operator==(const RrSwitch &) const = default;
};

struct SwitchCommand {
    std::string id;
    std::string cmd;
    bool operator==(const SwitchCommand &) const = default;
};

struct RrRoute {
    std::string id;
    std::string bka, bkb;
    bool bkaside = true, bkbside = true;
    std::vector<SwitchCommand> swcmds;
    bool operator==(const RrRoute &) const = default;
};

struct RrLoco {
    std::string id;
    std::uint16_t addr = 0;
    std::string prot;
    std::uint16_t spcnt = 0;
    std::optional<double> v_min, v_mid, v_cru, v_max, len;
    bool operator==(const RrLoco &) const = default;
};

struct RrTrack {
    std::string id;
    std::string type = "straight";
    std::optional<std::string> blockid;
    Position pos;
    bool operator==(const RrTrack &) const = default;
};

struct RocrailPlan {
    std::string title;
    std::vector<RrBlock> blocks;   // every `bk`, wherever it stands
    std::vector<RrSensor> sensors; // `fb` in `fblist`
    std::vector<RrSwitch> switches; // `sw` in `swlist`
    std::vector<RrRoute> routes;   // `st` in `stlist`
    std::vector<RrLoco> locos;     // `lc` in `lclist`
    std::vector<RrTrack> tracks;   // `tk` in `tklist`
    bool operator==(const RocrailPlan &) const = default;
};

struct RocrailError {
    enum class Kind { io, xml, not_a_plan } kind = Kind::xml;
    std::string detail; // the system's or the XML reader's message, or the root element's name
    // "i/o: …", "xml: …", "not a Rocrail plan (root element <layout>)".
    std::string text() const;
};

// The XML text, read without a DTD and without entities beyond XML's own.
[[nodiscard]] Result<RocrailPlan, RocrailError> read_plan(std::string_view xml);
[[nodiscard]] Result<RocrailPlan, RocrailError> read_rocrail_file(const std::filesystem::path &path);

// A switch's accessory addresses: (addr − 1) × 4 + port, or addr itself
// for port 0; two for "threeway" and "dcrossing", none for a "crossing" at 0.
std::vector<std::uint16_t> switch_addresses(const RrSwitch &s);

struct SensorEntry {
    std::string id;
    std::uint16_t addr = 0;
    std::vector<std::string> roles; // "occupied", "enter +", "in (from b2)", …
    std::optional<std::string> assigned; // the layout's section or point sensor
    bool operator==(const SensorEntry &) const = default;
};

struct BlockEntry {
    std::string id;
    bool derived = false;
    std::vector<SensorEntry> sensors;
    bool operator==(const BlockEntry &) const = default;
};

struct SwitchEntry {
    std::string id;
    std::string type;
    std::vector<std::uint16_t> addresses;
    std::optional<std::string> turnout;
    bool operator==(const SwitchEntry &) const = default;
};

struct LocoEntry {
    std::string id;
    std::uint16_t addr = 0;
    std::uint16_t spcnt = 0;
    std::optional<std::string> vehicle;
    bool operator==(const LocoEntry &) const = default;
};

struct RocrailChecklist {
    std::vector<BlockEntry> blocks;
    std::vector<SensorEntry> sensors_without_block;
    std::vector<SwitchEntry> switches;
    std::vector<LocoEntry> locos;
    bool operator==(const RocrailChecklist &) const = default;
};

RocrailChecklist rocrail_checklist(const RocrailPlan &plan, const Layout &l, const TrainsFile *trains);
// (kind, done, total) for "blocks", "locos", "sensors", "switches".
std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>>
rocrail_checklist_counts(const RocrailChecklist &c);
// One line per item still to do.
std::vector<std::string> rocrail_unassigned(const RocrailChecklist &c);

} // namespace cv::program::rocrail
