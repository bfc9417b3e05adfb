#pragma once
// The module record of a modular layout as the layout holds it. The module
// checks, plate profiles and printing are built on it elsewhere.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

enum class PlateSide : std::uint8_t { left, right };

struct EndPlate {
    std::string name;
    Vec2 a;
    Vec2 b;
    std::string profile;
    bool joint = false; // a joint between two boards of the module, not an end plate
    std::optional<PlateSide> side;
    bool operator==(const EndPlate &) const = default;
};

// Kept on load only while some board's `module` names its `id`.
struct Module {
    std::string id;
    std::string name;
    std::string owner;
    std::string standard;
    std::optional<double> rail_height_mm;
    std::vector<EndPlate> plates;
    bool own_plates = false;
    std::optional<std::string> rule_set;
    bool operator==(const Module &) const = default;
};

} // namespace cv
