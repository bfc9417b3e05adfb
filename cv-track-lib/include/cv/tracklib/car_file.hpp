#pragma once
// Car-catalogue files: a make of guided road vehicles described by its
// profile (magnet sequences, IR commands, switchable functions), the IR
// module types that send to it and its vehicle models. Only read. The
// sequences (`SequenceDef`, `Action`, `Effect`, `MagnetCode`) and vehicles
// (`RoadVehicle`, `Link`) are the layout's own records, which a trains file
// also holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/base/types.hpp"
#include "cv/json/record.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/json/trains.hpp"
#include "cv/tracklib/ir_module_type.hpp"

namespace cv::tracklib {

struct IrCommandDef {
    std::string id;
    Effect does = Effect::stop;
    // Codes sent in a row; with 2 the first goes out at short range.
    u64 codes = 1;
    std::optional<std::string> function;
    std::optional<std::string> label; // reported in place of the action's word
    std::string note;
    bool operator==(const IrCommandDef &) const = default;
};

struct FunctionDef {
    std::string id;
    bool sound = false;
    LangMap name;
    bool operator==(const FunctionDef &) const = default;
};

struct CarProfile {
    std::string id;
    std::string name;
    double magnet_spacing_mm = 0;
    std::optional<double> magnet_spacing_unlike_mm; // none: magnet_spacing_mm
    std::optional<double> sequence_gap_mm;          // none: twice magnet_spacing_mm
    double magnet_lateral_mm = 0;
    std::vector<SequenceDef> sequences;
    // Numbered from 0; the `magnet` effect names one by number.
    std::vector<MagnetCode> magnet_patterns;
    std::uint16_t lanes = 0;
    std::optional<std::uint32_t> default_lane;
    std::vector<IrCommandDef> ir_commands;
    std::vector<FunctionDef> functions;
    std::string notes;

    // First match by exact code or id, or null.
    const SequenceDef *sequence_by_code(std::string_view code) const;
    const IrCommandDef *command_by_id(std::string_view id) const;
    const FunctionDef *function_by_id(std::string_view id) const;
    // The values the layout's car functions use.
    cv::CarProfile for_layout() const;

    bool operator==(const CarProfile &) const = default;
};

struct CarFile {
    std::vector<CarProfile> profiles;
    std::vector<IrModuleType> ir_modules;
    std::vector<RoadVehicle> vehicles;
    std::string notes;

    // Reads a whole car file text; errors end in " at line L column C".
    [[nodiscard]] static Result<CarFile> from_json(std::string_view text);

    bool operator==(const CarFile &) const = default;
};

} // namespace cv::tracklib

template <>
struct cv::json::Record<cv::tracklib::IrCommandDef> {
    using C = cv::tracklib::IrCommandDef;
    static constexpr std::string_view name = "IrCommandDef";
    static constexpr auto fields = std::make_tuple(
        req("id", &C::id), req("does", &C::does), opt("codes", &C::codes, Omit::Default),
        opt("function", &C::function, Omit::Absent), opt("label", &C::label, Omit::Absent),
        opt("note", &C::note, Omit::Empty));
};

template <>
struct cv::json::Record<cv::tracklib::FunctionDef> {
    using F = cv::tracklib::FunctionDef;
    static constexpr std::string_view name = "FunctionDef";
    static constexpr auto fields =
        std::make_tuple(req("id", &F::id), opt("sound", &F::sound, Omit::False), req("name", &F::name));
};

template <>
struct cv::json::Record<cv::tracklib::CarProfile> {
    using P = cv::tracklib::CarProfile;
    static constexpr std::string_view name = "CarProfile";
    static constexpr auto fields = std::make_tuple(
        req("id", &P::id), req("name", &P::name), req("magnet_spacing_mm", &P::magnet_spacing_mm),
        opt("magnet_spacing_unlike_mm", &P::magnet_spacing_unlike_mm, Omit::Absent),
        opt("sequence_gap_mm", &P::sequence_gap_mm, Omit::Absent),
        req("magnet_lateral_mm", &P::magnet_lateral_mm), req("sequences", &P::sequences),
        opt("magnet_patterns", &P::magnet_patterns, Omit::Empty), opt("lanes", &P::lanes, Omit::Zero),
        opt("default_lane", &P::default_lane, Omit::Absent), req("ir_commands", &P::ir_commands),
        req("functions", &P::functions), opt("notes", &P::notes, Omit::Empty));
};

template <>
struct cv::json::Record<cv::tracklib::CarFile> {
    using F = cv::tracklib::CarFile;
    static constexpr std::string_view name = "CarFile";
    static constexpr auto fields = std::make_tuple(
        opt("profiles", &F::profiles, Omit::Empty), opt("ir_modules", &F::ir_modules, Omit::Empty),
        opt("vehicles", &F::vehicles, Omit::Empty), opt("notes", &F::notes, Omit::Empty));
};
