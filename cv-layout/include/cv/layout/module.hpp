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

// The members of a module, an aggregate as the layout's are; use `Module`.
struct ModuleMembers {
    std::string id;
    std::string name;
    std::string owner;
    std::string standard;
    std::optional<double> rail_height_mm;
    std::vector<EndPlate> plates;
    bool own_plates = false;
    std::optional<std::string> rule_set;
    bool operator==(const ModuleMembers &) const = default;
};

// Kept on load only while some board's `module` names its `id`. Copied,
// moved, compared and destroyed out of line, as the layout is; it adds no
// members.
struct Module : ModuleMembers {
    Module() = default;
    Module(const Module &);
    Module(Module &&) noexcept;
    Module &operator=(const Module &);
    Module &operator=(Module &&) noexcept;
    ~Module();
    bool operator==(const Module &) const;
};

} // namespace cv
