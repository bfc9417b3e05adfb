#pragma once
// File form of the layout root and of the records only the root holds:
// modules with their end plates, height locks, placed templates and import
// sources. The root's 34 keys stand in the order of `Layout`'s fields.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/module.hpp"

namespace cv::json {

template <> struct Record<EndPlate> {
    static constexpr std::string_view name = "EndPlate";
    static constexpr auto fields = std::make_tuple(
        req("name", &EndPlate::name), req("a", &EndPlate::a), req("b", &EndPlate::b),
        opt("profile", &EndPlate::profile, Omit::Empty),
        opt("joint", &EndPlate::joint, Omit::False), opt("side", &EndPlate::side, Omit::Absent));
};
template <> struct Record<Module> {
    static constexpr std::string_view name = "Module";
    static constexpr auto fields = std::make_tuple(
        req("id", &Module::id), req("name", &Module::name),
        opt("owner", &Module::owner, Omit::Empty), opt("standard", &Module::standard, Omit::Empty),
        opt("rail_height_mm", &Module::rail_height_mm, Omit::Absent),
        opt("plates", &Module::plates, Omit::Empty),
        opt("own_plates", &Module::own_plates, Omit::False),
        opt("rule_set", &Module::rule_set, Omit::Absent));
};
template <> struct Record<HeightLock> {
    static constexpr std::string_view name = "HeightLock";
    static constexpr auto fields = std::make_tuple(
        req("node", &HeightLock::node), opt("locked", &HeightLock::locked, Omit::False),
        opt("tangent", &HeightLock::tangent, Omit::Absent));
};
template <> struct Record<PlacedTemplate> {
    static constexpr std::string_view name = "PlacedTemplate";
    static constexpr auto fields = std::make_tuple(
        req("id", &PlacedTemplate::id), req("generator", &PlacedTemplate::generator),
        req("params", &PlacedTemplate::params), opt("at", &PlacedTemplate::at, Omit::Absent),
        opt("pose", &PlacedTemplate::pose, Omit::Absent),
        opt("pieces", &PlacedTemplate::pieces, Omit::Empty));
};
template <> struct Record<SourceInfo> {
    static constexpr std::string_view name = "SourceInfo";
    static constexpr auto fields =
        std::make_tuple(req("file", &SourceInfo::file), req("format", &SourceInfo::format),
                        req("format_version", &SourceInfo::format_version),
                        opt("prefix", &SourceInfo::prefix, Omit::Empty),
                        opt("z_offset_mm", &SourceInfo::z_offset_mm, Omit::Zero));
};

template <> struct Record<Layout> {
    using L = Layout;
    static constexpr std::string_view name = "Layout";
    static constexpr auto fields = std::make_tuple(
        req("format_version", &L::format_version), req("name", &L::name),
        opt("notes", &L::notes, Omit::Empty), opt("source", &L::source, Omit::Absent),
        opt("sources", &L::sources, Omit::Empty), req("nodes", &L::nodes), req("edges", &L::edges),
        opt("turnouts", &L::turnouts), opt("track_ends", &L::track_ends),
        opt("tables", &L::tables, Omit::Empty), opt("gaps", &L::gaps),
        opt("sections", &L::sections), opt("point_sensors", &L::point_sensors),
        opt("signals", &L::signals, Omit::Empty), opt("blocks", &L::blocks),
        opt("drawings", &L::drawings), opt("boards", &L::boards, Omit::Empty),
        opt("buildings", &L::buildings, Omit::Empty), opt("scenes", &L::scenes, Omit::Empty),
        opt("hatches", &L::hatches, Omit::Empty), opt("cable_cars", &L::cable_cars, Omit::Empty),
        opt("magnets", &L::magnets, Omit::Empty), opt("ir_modules", &L::ir_modules, Omit::Empty),
        opt("photos", &L::photos, Omit::Empty), opt("mast_pins", &L::mast_pins, Omit::Empty),
        opt("outputs", &L::outputs, Omit::Empty), opt("bridges", &L::bridges, Omit::Empty),
        opt("layers", &L::layers, Omit::Empty), opt("modules", &L::modules, Omit::Empty),
        opt("terrain", &L::terrain, Omit::Absent),
        opt("height_locks", &L::height_locks, Omit::Empty),
        opt("templates", &L::templates, Omit::Empty),
        // Left out while every setting is unset, and while all five lists of
        // the plan edits are empty.
        opt("settings", &L::settings, Omit::Default),
        opt("plan_edits", &L::plan_edits, Omit::Default));
};

} // namespace cv::json
