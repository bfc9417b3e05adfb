#pragma once
// The rules that tie the plan to Orvinta's objects: whether a switch fits a
// turnout, how its decoder commands become the turnout's ports and the
// colours of its positions, and the checklist of what is assigned so far.
// All of it reads its arguments and changes nothing.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/orvinta/registry.hpp"

namespace cv::ov {

// Ok, or why the switch cannot stand for the turnout: "turnout_left switch
// W3 does not fit 3-leg turnout t4", "… does not fit slip t5 (needs
// double_slip)", "<kind> switches are not supported yet".
[[nodiscard]] Status check_switch_fits(const Turnout &t, const OvSwitch &s);

// The layout's name for one of the switch's position names: "center" is
// "straight", "diverging" is "turnout" (on a single slip with a "crossing"
// position: "crossing" and "turn").
std::string turnout_position_name(const Turnout &t, std::string_view kind, std::string_view name);

struct SwitchMapping {
    std::vector<std::uint16_t> addresses;                  // ascending, once each
    std::map<std::string, std::vector<PortColor>> states; // layout position → one colour per address
    bool operator==(const SwitchMapping &) const = default;
};

// Fails with the fit check's text, or "position <p> of <switch> has no op
// for address <a>".
[[nodiscard]] Result<SwitchMapping> switch_mapping(const Turnout &t, const OvSwitch &s);

// One port per address, on the switch's interface.
std::vector<Port> ports_from_addresses(const std::vector<std::uint16_t> &addresses, const OvSwitch &s);

struct SensorRow {
    std::string uuid;
    std::string name;
    std::string interface; // display name
    std::vector<std::string> uses;
    std::optional<std::string> target; // section, point sensor or "<table> track <nr>"
    std::optional<std::string> problem;
    std::uint16_t address = 0;
    bool operator==(const SensorRow &) const = default;
};

struct SwitchRow {
    std::string uuid;
    std::string name;
    std::string kind;
    std::string interface;
    std::vector<std::uint16_t> addresses;
    std::optional<std::string> turnout;
    bool operator==(const SwitchRow &) const = default;
};

struct BlockRow {
    std::string uuid;
    std::string name;
    bool assigned = false;
    bool operator==(const BlockRow &) const = default;
};

struct LocoRow {
    std::string uuid;
    std::string name;
    std::optional<std::string> vehicle;
    std::optional<std::uint16_t> address;
    bool operator==(const LocoRow &) const = default;
};

struct TurntableRow {
    std::string uuid;
    std::string name;
    std::string kind;
    std::vector<std::pair<std::uint32_t, std::string>> missing; // tracks not placed at the table
    std::optional<std::string> table;
    bool operator==(const TurntableRow &) const = default;
};

// Kind ("blocks", "locos", "sensors", "switches", "turntables") → (done, total).
using ChecklistCounts = std::map<std::string, std::pair<std::size_t, std::size_t>>;

struct OvChecklist {
    std::vector<SensorRow> sensors; // those with an address
    std::vector<SwitchRow> switches; // turnouts and three-way turnouts
    std::vector<BlockRow> blocks;
    std::vector<LocoRow> locos;
    std::vector<TurntableRow> turntables;
    bool operator==(const OvChecklist &) const = default;

    // "turntables" only when there is a turntable row.
    ChecklistCounts counts() const;
};

// Which of Orvinta's objects the layout (and the trains file, for locos)
// covers. Each uuid and id is indexed once, so a frame can afford it.
OvChecklist ov_checklist(const OvRegistry &r, const Layout &l, const TrainsFile *trains);

} // namespace cv::ov
