#pragma once
// Kit files: one maker's buildings, signals, vehicles, bridges and details,
// each with its size, the outline it stands on and optionally a 3D model.
// The built-in kit files, the user's kit files and the own kit file
// "own-h0.json" share this form; the own kit file is the only one written.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/vec.hpp"

namespace cv::tracklib {

// A moving node of a kit's model; angles in degrees by state name.
struct Animated {
    std::string node;
    std::string axis;
    std::map<std::string, double> angles;
    bool operator==(const Animated &) const = default;
};

// A lit glass of a kit's model; `colour` is red, green, blue.
struct Lamp {
    std::string node;
    std::string material;
    std::array<double, 3> colour{};
    std::string lamp;
    bool operator==(const Lamp &) const = default;
};

struct Kit {
    std::string part_no;
    std::string name;
    std::string name_en;
    std::string category;
    // Length, width, height in mm, at the scale of `made_for` when given.
    std::array<double, 3> size_mm{};
    // Closed outline around the placement point, mm, kit frame.
    std::vector<std::array<double, 2>> footprint;
    std::string style;
    std::optional<double> radius_mm;
    // A built-in model name (".glb" optional) or a path relative to the
    // user's kits directory.
    std::optional<std::string> model;
    std::string note;
    std::string url;
    std::vector<Animated> animation;
    std::vector<Lamp> lamps;
    std::optional<std::uint32_t> made_from;
    std::optional<std::uint32_t> made_to;
    std::string successor;
    // Denominator of the scale ratio the sizes are given in (87 for 1:87).
    std::optional<double> made_for;

    // Length, width, height in mm at the layout scale (its ratio's
    // denominator); unchanged without a positive `made_for` or scale.
    std::array<double, 3> scaled_size(double layout_scale) const;
    // The outline placed at (x, y) mm with `heading_deg`, in layout
    // coordinates; the kit's y axis is mirrored before the turn.
    std::vector<Vec2> placed_footprint(double x, double y, double heading_deg, double layout_scale) const;

    bool operator==(const Kit &) const = default;
};

struct KitFile {
    std::string maker;
    std::string scale;
    std::vector<Kit> kits;

    // Reads a whole kit file text; errors end in " at line L column C".
    [[nodiscard]] static Result<KitFile> from_json(std::string_view text);
    // The fixed written form of the own kit file. Fails on a number that is
    // not finite, which a later reading could not take back.
    [[nodiscard]] Result<std::string> to_pretty_json() const;

    bool operator==(const KitFile &) const = default;
};

} // namespace cv::tracklib

namespace cv::json {

CV_JSON_DECLARE_RECORD(cv::tracklib::Animated);
CV_JSON_DECLARE_RECORD(cv::tracklib::Lamp);
CV_JSON_DECLARE_RECORD(cv::tracklib::Kit);
CV_JSON_DECLARE_RECORD(cv::tracklib::KitFile);

} // namespace cv::json
