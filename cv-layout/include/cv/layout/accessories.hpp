#pragma once
// Records of the car system (magnets, IR modules), the catenary and cable
// cars as the layout holds them. Their geometry and behaviour live with the
// track accessories; here only the stored form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/track.hpp"

namespace cv {

enum class IrRange : std::uint8_t { normal, short_ };
enum class CableKind : std::uint8_t { to_and_fro, circulating };

struct Magnet {
    std::string id;
    std::string edge; // the guide edge
    double offset_mm = 0;
    double lateral_mm = 0; // positive: right of the guide looking from A to B
    std::string code;      // poles in passing order, "N"/"S"
    double spacing_mm = 15;
    std::optional<double> spacing_unlike_mm;
    std::string layer;
    bool operator==(const Magnet &) const = default;
};

struct IrCommand {
    std::string cmd;
    std::uint16_t arg = 0;
    IrRange range = IrRange::normal;
    bool operator==(const IrCommand &) const = default;
};

struct IrOutput {
    std::string name;
    std::string edge;
    double offset_mm = 0;
    double lateral_mm = 0;
    Dir aim = Dir::AtoB;
    double aim_offset_deg = 0;
    double range_mm = 0;
    double short_range_mm = 0;
    double cone_deg = 0;
    std::optional<double> height_mm;
    bool operator==(const IrOutput &) const = default;
};

struct IrState {
    std::string name;
    std::vector<PortColor> ports;
    // Per LED, in the order of the module's outputs: the commands sent in
    // turn; empty means dark.
    std::vector<std::vector<IrCommand>> sends;
    bool operator==(const IrState &) const = default;
};

struct IrModule {
    std::string id;
    std::string name;
    std::string kind = "viessmann8403"; // IR module type in the car catalogue
    std::vector<IrOutput> outputs;
    std::vector<IrState> states;
    std::string default_state;
    std::vector<Port> ports;
    std::string preset;
    bool own_per_led = false;
    std::optional<std::string> ov_id;
    std::string layer;
    bool operator==(const IrModule &) const = default;
};

struct CatenarySettings {
    bool masts_only = false;
    std::optional<double> span_mm;
    std::optional<double> mast_side_mm;
    std::optional<KitRef> mast_model;
    std::optional<std::string> system;
    bool operator==(const CatenarySettings &) const = default;
};

struct MastPin {
    std::string edge;
    double offset_mm = 0;
    std::optional<double> side; // +1 left of the edge's heading, -1 right
    bool operator==(const MastPin &) const = default;
};

struct CableStation {
    Vec2 pos;
    std::optional<double> z; // absent: on the ground
    bool operator==(const CableStation &) const = default;
};

struct CableCar {
    std::string id;
    std::string name;
    std::array<CableStation, 2> stations{}; // valley, then mountain
    std::optional<std::size_t> masts;
    CableKind kind = CableKind::to_and_fro;
    std::size_t cabins = 2;
    double speed_mm_s = 40;
    std::optional<std::uint16_t> address;
    bool operator==(const CableCar &) const = default;
};

} // namespace cv
