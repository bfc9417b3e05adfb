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
#include "cv/json/record.hpp"
#include "cv/layout/json/track.hpp" // KitRef and its record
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

template <>
struct cv::json::Record<cv::tracklib::Animated> {
    static constexpr std::string_view name = "Animated";
    static constexpr auto fields = std::make_tuple(req("node", &tracklib::Animated::node), req("axis", &tracklib::Animated::axis),
                                                   req("angles", &tracklib::Animated::angles));
};

template <>
struct cv::json::Record<cv::tracklib::Lamp> {
    static constexpr std::string_view name = "Lamp";
    static constexpr auto fields = std::make_tuple(req("node", &tracklib::Lamp::node), req("material", &tracklib::Lamp::material),
                                                   req("colour", &tracklib::Lamp::colour), req("lamp", &tracklib::Lamp::lamp));
};

template <>
struct cv::json::Record<cv::tracklib::Kit> {
    static constexpr std::string_view name = "Kit";
    static constexpr auto fields = std::make_tuple(
        req("part_no", &tracklib::Kit::part_no), req("name", &tracklib::Kit::name), opt("name_en", &tracklib::Kit::name_en, Omit::Empty),
        opt("category", &tracklib::Kit::category, Omit::Empty), req("size_mm", &tracklib::Kit::size_mm),
        req("footprint", &tracklib::Kit::footprint), opt("style", &tracklib::Kit::style, Omit::Empty),
        opt("radius_mm", &tracklib::Kit::radius_mm, Omit::Absent), opt("model", &tracklib::Kit::model, Omit::Absent),
        opt("note", &tracklib::Kit::note, Omit::Empty), opt("url", &tracklib::Kit::url, Omit::Empty),
        opt("animation", &tracklib::Kit::animation, Omit::Empty), opt("lamps", &tracklib::Kit::lamps, Omit::Empty),
        opt("made_from", &tracklib::Kit::made_from, Omit::Absent), opt("made_to", &tracklib::Kit::made_to, Omit::Absent),
        opt("successor", &tracklib::Kit::successor, Omit::Empty), opt("made_for", &tracklib::Kit::made_for, Omit::Absent));
};

template <>
struct cv::json::Record<cv::tracklib::KitFile> {
    static constexpr std::string_view name = "KitFile";
    static constexpr auto fields = std::make_tuple(req("maker", &tracklib::KitFile::maker), req("scale", &tracklib::KitFile::scale),
                                                   req("kits", &tracklib::KitFile::kits));
};
