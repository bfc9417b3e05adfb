#pragma once
// A system file: one maker's track range in one scale, with its parts. The
// built-in catalogue, the extra library directory and packs all hold files
// of this form; a pack's `manifest.json` is read here too.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/json/codec.hpp"
#include "cv/tracklib/part_def.hpp"

namespace cv::tracklib {

enum class GuideKind : std::uint8_t { Tape, Wire };

// How far the two ends of a rail joint may be off.
struct JointPlay {
    double mm = 0;
    double deg = 0;
    bool operator==(const JointPlay &) const = default;
};

// A parameter of a parametric part; the template names it "$<name>".
struct ParamDef {
    std::string name;
    double min = 0;
    double max = 0;
    double default_value = 0; // key "default"
    std::string unit;
    std::string note;
    bool operator==(const ParamDef &) const = default;
};

struct PartEntry {
    std::string part_no;
    std::vector<std::string> aliases;
    std::string description;
    std::optional<std::string> same_as; // "<file id>:<part no>"
    std::optional<PartDef> def;
    std::string note;
    std::optional<JointPlay> joint_play;
    std::vector<ParamDef> params;
    // Objects hold one member per key in key order (later keys win), so
    // that two entries compare as JSON values do.
    std::optional<json::Value> template_value; // key "template"
    bool operator==(const PartEntry &) const = default;
};

struct SystemFile {
    std::uint32_t format_version = 0;
    std::string id;
    std::string system;
    std::map<std::string, std::vector<std::string>> known_as; // importer key -> codes
    std::string manufacturer;
    std::string scale;
    double gauge_mm = 0;
    double bed_mm = 0;
    bool bedding = false;
    std::uint8_t rails = 0;
    std::string profile;
    std::optional<std::string> based_on;
    std::optional<std::string> discontinued;
    std::optional<JointPlay> joint_play;
    std::optional<double> height_mm;
    std::optional<GuideKind> guide;
    std::optional<double> track_spacing_mm; // centre to centre of parallel track, as the maker lays it
    std::vector<PartEntry> parts;
    bool operator==(const SystemFile &) const = default;

    // Reads one whole file's text; errors end with " at line L column C".
    [[nodiscard]] static Result<SystemFile> from_json(std::string_view text);
    // Two-space indented, keys in file order, defaults left out.
    std::string to_json() const;
};

// A pack's `manifest.json`; every key may be left out.
struct Manifest {
    std::string name;
    std::string version;
    std::string author;
    std::string licence;
    bool operator==(const Manifest &) const = default;

    [[nodiscard]] static Result<Manifest> from_json(std::string_view text);
};

} // namespace cv::tracklib

namespace cv::json {

CV_JSON_DECLARE_ENUM(cv::tracklib::GuideKind);
CV_JSON_DECLARE_RECORD(cv::tracklib::JointPlay);
CV_JSON_DECLARE_RECORD(cv::tracklib::ParamDef);
CV_JSON_DECLARE_RECORD(cv::tracklib::PartEntry);
CV_JSON_DECLARE_RECORD(cv::tracklib::SystemFile);
CV_JSON_DECLARE_RECORD(cv::tracklib::Manifest);

} // namespace cv::json
