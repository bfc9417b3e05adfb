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
#include "cv/json/codec.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/file/codecs.hpp"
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

namespace cv::json {

CV_JSON_DECLARE_RECORD(cv::tracklib::IrCommandDef);
CV_JSON_DECLARE_RECORD(cv::tracklib::FunctionDef);
CV_JSON_DECLARE_RECORD(cv::tracklib::CarProfile);
CV_JSON_DECLARE_RECORD(cv::tracklib::CarFile);

} // namespace cv::json
