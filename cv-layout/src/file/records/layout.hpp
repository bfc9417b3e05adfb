/*
 * Ties the whole file together: the Layout table is the root, and its keys lead to the records in
 * this header and to those of the control, scenery, layer, settings and plan edit headers. Reading
 * and writing both follow these tables, so a member without a row here is not carried through the
 * file. Lists that came to be left out when empty keep small layouts short, and dropped keys rely
 * on the struct's defaults to restore the same state.
 */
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

// A missing side means that none was set, which is kept apart from either of the two named sides.
// The points a and b are both required, so half a plate cannot be read.
template <> struct Record<EndPlate> {
    using S = EndPlate;
    static constexpr std::string_view name = "EndPlate";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("a", &S::a),
        req("b", &S::b),
        opt("profile", &S::profile, Omit::Empty),
        opt("joint", &S::joint, Omit::False),
        opt("side", &S::side, Omit::Absent),
    };
};
// Only id and name are required. An unset rail height is dropped, but one that was set is written
// whatever its value, so the file can tell the two apart.
template <> struct Record<Module> {
    using S = Module;
    static constexpr std::string_view name = "Module";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("name", &S::name),
        opt("owner", &S::owner, Omit::Empty),
        opt("standard", &S::standard, Omit::Empty),
        opt("rail_height_mm", &S::rail_height_mm, Omit::Absent),
        opt("plates", &S::plates, Omit::Empty),
        opt("own_plates", &S::own_plates, Omit::False),
        opt("rule_set", &S::rule_set, Omit::Absent),
    };
};
// The flag and the tangent are independent: a record may hold node and tangent with no locked key,
// which reads as a node that is not locked but has a tangent set.
template <> struct Record<HeightLock> {
    using S = HeightLock;
    static constexpr std::string_view name = "HeightLock";
    static constexpr std::tuple fields{
        req("node", &S::node),
        opt("locked", &S::locked, Omit::False),
        opt("tangent", &S::tangent, Omit::Absent),
    };
};
// Either of at and pose may be missing, and this table states no rule between them, so code that
// places a template has to handle each combination.
template <> struct Record<PlacedTemplate> {
    using S = PlacedTemplate;
    static constexpr std::string_view name = "PlacedTemplate";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("generator", &S::generator),
        req("params", &S::params),
        opt("at", &S::at, Omit::Absent),
        opt("pose", &S::pose, Omit::Absent),
        opt("pieces", &S::pieces, Omit::Empty),
    };
};
// An offset of 0 is dropped and one of 12.5 is written. A missing key must therefore mean 0;
// giving the member another default would change files that were saved without it.
template <> struct Record<SourceInfo> {
    using S = SourceInfo;
    static constexpr std::string_view name = "SourceInfo";
    static constexpr std::tuple fields{
        req("file", &S::file),
        req("format", &S::format),
        req("format_version", &S::format_version),
        opt("prefix", &S::prefix, Omit::Empty),
        opt("z_offset_mm", &S::z_offset_mm, Omit::Zero),
    };
};

// Four keys are required: format_version, name, nodes and edges. Seven more, from turnouts and
// track_ends to blocks and drawings, have no Omit rule and are written even when empty, so a
// layout with nothing in it still has eleven keys. The remaining lists show up only once they hold
// something.
template <> struct Record<Layout> {
    using S = Layout;
    static constexpr std::string_view name = "Layout";
    static constexpr std::tuple fields{
        req("format_version", &S::format_version),
        req("name", &S::name),
        opt("notes", &S::notes, Omit::Empty),
        opt("source", &S::source, Omit::Absent),
        opt("sources", &S::sources, Omit::Empty),
        req("nodes", &S::nodes),
        req("edges", &S::edges),
        opt("turnouts", &S::turnouts),
        opt("track_ends", &S::track_ends),
        opt("tables", &S::tables, Omit::Empty),
        opt("gaps", &S::gaps),
        opt("sections", &S::sections),
        opt("point_sensors", &S::point_sensors),
        opt("signals", &S::signals, Omit::Empty),
        opt("blocks", &S::blocks),
        opt("drawings", &S::drawings),
        opt("boards", &S::boards, Omit::Empty),
        opt("buildings", &S::buildings, Omit::Empty),
        opt("scenes", &S::scenes, Omit::Empty),
        opt("hatches", &S::hatches, Omit::Empty),
        opt("cable_cars", &S::cable_cars, Omit::Empty),
        opt("magnets", &S::magnets, Omit::Empty),
        opt("ir_modules", &S::ir_modules, Omit::Empty),
        opt("photos", &S::photos, Omit::Empty),
        opt("mast_pins", &S::mast_pins, Omit::Empty),
        opt("outputs", &S::outputs, Omit::Empty),
        opt("bridges", &S::bridges, Omit::Empty),
        opt("layers", &S::layers, Omit::Empty),
        opt("modules", &S::modules, Omit::Empty),
        opt("terrain", &S::terrain, Omit::Absent),
        opt("height_locks", &S::height_locks, Omit::Empty),
        opt("templates", &S::templates, Omit::Empty),
        // Left out while every setting is unset, and while all five lists of
        // the plan edits are empty.
        opt("settings", &S::settings, Omit::Default),
        opt("plan_edits", &S::plan_edits, Omit::Default),
    };
};

} // namespace cv::json
