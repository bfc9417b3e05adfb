/*
 * Describes the JSON form of the trains file, with TrainsFile as the root that trains_from_json
 * reads and trains_to_json writes. Rail consists refer to vehicles and placements refer to
 * consists, while road vehicles have placements of their own. Most of the maintenance risk lies in
 * the omission rules: a key without a rule is written even at its default, and the others vanish
 * while unset, empty, zero or false. An omitted key must read back as the value that was dropped,
 * so a rule has to fit the member's default.
 */
#pragma once
// File form of the trains file: rail vehicles with their kind (a wagon, or a
// locomotive whose data sits beside the tag "type"), consists, placements,
// and the car system's road vehicles with their placements and magnet
// sequences.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/track_pos.hpp"
#include "cv/layout/trains.hpp"

namespace cv::json {

template <> struct Record<TrackPos> {
    using S = TrackPos;
    static constexpr std::string_view name = "TrackPos";
    static constexpr std::tuple fields{
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        req("heading", &S::heading),
    };
};

template <> struct Record<Coupler> {
    using S = Coupler;
    static constexpr std::string_view name = "Coupler";
    static constexpr std::tuple fields{
        req("function", &S::function),
        req("kind", &S::kind),
    };
};
// In the array form the values stand without keys, so there the order of these fields is part of
// the format; inserting one in the middle shifts the meaning of those after it.
template <> struct Record<LocoSpec> {
    using S = LocoSpec;
    static constexpr std::string_view name = "LocoSpec", tag = "loco";
    static constexpr std::tuple fields{
        req("address", &S::address),
        opt("speed_steps", &S::speed_steps),
        req("v_max_mm_s", &S::v_max_mm_s),
        req("accel_mm_s2", &S::accel_mm_s2),
        req("brake_mm_s2", &S::brake_mm_s2),
        opt("curve", &S::curve),
        opt("ov_id", &S::ov_id, Omit::Absent),
        opt("couplers", &S::couplers, Omit::Empty),
        opt("tractive_effort_g", &S::tractive_effort_g, Omit::Absent),
    };
};
// A wagon has no data of its own beyond the common Vehicle fields, so the tuple is empty and the
// tag alone carries the information.
template <> struct Record<CarKind> {
    static constexpr std::string_view name = "CarKind", tag = "car";
    static constexpr std::tuple fields{};
};

// {"type": "car"} or {"type": "loco", <LocoSpec keys>}; also the array form
// ["loco", <LocoSpec values>].
template <> struct Union<VehicleKind> {
    static constexpr std::string_view name = "VehicleKind", tag_key = "type";
    // Unknown tags list `loco` before `car`, the reverse of the variant's order.
    static constexpr std::size_t listed[]{1, 0};
    // A locomotive's array form is named after LocoSpec itself.
    static constexpr bool newtype_variants = true;
};

// bodies_mm is left out for a vehicle in one piece, which split_bodies_evenly stores as an empty
// list. A 200 mm vehicle split in two is written as [100, 100].
template <> struct Record<Vehicle> {
    using S = Vehicle;
    static constexpr std::string_view name = "Vehicle";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("name", &S::name),
        req("length_over_buffers_mm", &S::length_over_buffers_mm),
        req("detected", &S::detected),
        req("kind", &S::kind),
        opt("axles_mm", &S::axles_mm, Omit::Absent),
        opt("mass_g", &S::mass_g, Omit::Absent),
        opt("bodies_mm", &S::bodies_mm, Omit::Empty),
        opt("model", &S::model, Omit::Absent),
        opt("min_radius_mm", &S::min_radius_mm, Omit::Absent),
    };
};
// facing may be missing on reading but has no omission rule, so a saved consist states it for its
// vehicles.
template <> struct Record<ConsistVehicle> {
    using S = ConsistVehicle;
    static constexpr std::string_view name = "ConsistVehicle";
    static constexpr std::tuple fields{
        req("vehicle", &S::vehicle),
        opt("facing", &S::facing),
    };
};
// lead is a position in vehicles, counted from 0, not a vehicle id. Reordering or shortening the
// list therefore has to adjust it; consist_lead refuses one past the end.
template <> struct Record<Consist> {
    using S = Consist;
    static constexpr std::string_view name = "Consist";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("name", &S::name),
        req("vehicles", &S::vehicles),
        opt("lead", &S::lead, Omit::Absent),
    };
};
template <> struct Record<Placement> {
    using S = Placement;
    static constexpr std::string_view name = "Placement";
    static constexpr std::tuple fields{
        req("consist", &S::consist),
        req("front", &S::front),
        opt("covers", &S::covers, Omit::Empty),
    };
};

// arg drops out at 0, so 0 and no argument are the same. function keeps the two apart: it drops
// out only while unset, which leaves function 0 usable.
template <> struct Record<Action> {
    using S = Action;
    static constexpr std::string_view name = "Action";
    static constexpr std::tuple fields{
        req("does", &S::does),
        opt("function", &S::function, Omit::Absent),
        opt("arg", &S::arg, Omit::Zero),
        opt("for_mm", &S::for_mm, Omit::Absent),
    };
};
// does, function, arg and for_mm repeat the keys and omission rules of Action, so a change to one
// of them there most likely belongs here too.
template <> struct Record<SequenceDef> {
    using S = SequenceDef;
    static constexpr std::string_view name = "SequenceDef";
    static constexpr std::tuple fields{
        req("code", &S::code),
        req("does", &S::does),
        opt("at_once", &S::at_once, Omit::False),
        opt("function", &S::function, Omit::Absent),
        opt("arg", &S::arg, Omit::Zero),
        opt("for_mm", &S::for_mm, Omit::Absent),
        opt("also", &S::also, Omit::Empty),
        opt("label", &S::label, Omit::Absent),
        req("name", &S::name),
    };
};
// hitch_behind_mm of 0 is dropped and reads back as 0, whereas an unset max_bend_deg means that no
// limit was given, which a number could not express.
template <> struct Record<Link> {
    using S = Link;
    static constexpr std::string_view name = "Link";
    static constexpr std::tuple fields{
        req("length_mm", &S::length_mm),
        req("width_mm", &S::width_mm),
        req("height_mm", &S::height_mm),
        req("wheelbase_mm", &S::wheelbase_mm),
        req("front_overhang_mm", &S::front_overhang_mm),
        opt("hitch_behind_mm", &S::hitch_behind_mm, Omit::Zero),
        opt("max_bend_deg", &S::max_bend_deg, Omit::Absent),
    };
};
// The driving values fall into three groups. Required ones must be in the file; those without an
// omission rule may be missing on reading but are spelled out on saving; and those under
// Omit::Absent stay out until set. Moving a field from the second group to the third is correct
// only if a missing key reads back as unset, not as some default number.
template <> struct Record<RoadVehicle> {
    using S = RoadVehicle;
    static constexpr std::string_view name = "RoadVehicle";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("name", &S::name),
        opt("model", &S::model, Omit::Absent),
        opt("profile", &S::profile),
        req("links", &S::links),
        req("arm_mm", &S::arm_mm),
        opt("max_lock_deg", &S::max_lock_deg, Omit::Absent),
        req("min_radius_mm", &S::min_radius_mm),
        req("cruise_mm_s", &S::cruise_mm_s),
        opt("max_mm_s", &S::max_mm_s),
        req("accel_mm_s2", &S::accel_mm_s2),
        req("decel_mm_s2", &S::decel_mm_s2),
        req("stop_decel_mm_s2", &S::stop_decel_mm_s2),
        opt("ir_stop_decel_mm_s2", &S::ir_stop_decel_mm_s2),
        req("brake_mm_s", &S::brake_mm_s),
        opt("brake_distance_mm", &S::brake_distance_mm, Omit::Absent),
        opt("brake_release_mm", &S::brake_release_mm, Omit::Absent),
        req("hall_behind_mm", &S::hall_behind_mm),
        req("hall_right_mm", &S::hall_right_mm),
        req("hall_radius_mm", &S::hall_radius_mm),
        opt("ir_fov_deg", &S::ir_fov_deg),
        opt("distance_range_mm", &S::distance_range_mm),
        opt("rear_ir_cone_deg", &S::rear_ir_cone_deg),
        opt("follow_gap_mm", &S::follow_gap_mm),
        opt("follow_min_gap_mm", &S::follow_min_gap_mm),
        opt("follow_max_change_mm_s2", &S::follow_max_change_mm_s2),
        opt("follow_overshoot", &S::follow_overshoot),
        opt("follow_decel_mm_s2", &S::follow_decel_mm_s2),
        // Written as null when absent: an absent key reads as 1000 ms.
        opt("ir_stop_release_ms", &S::ir_stop_release_ms),
        opt("notes", &S::notes, Omit::Empty),
    };
};
// running has no omission rule, so both true and false are written, while lane stays out of the
// file until one is set.
template <> struct Record<CarPlacement> {
    using S = CarPlacement;
    static constexpr std::string_view name = "CarPlacement";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("vehicle", &S::vehicle),
        req("at", &S::at),
        opt("running", &S::running),
        opt("lane", &S::lane, Omit::Absent),
        opt("sequences", &S::sequences, Omit::Empty),
    };
};

// Both keys are required: a table's entry without a position would say nothing.
template <> struct Record<TablePlacement> {
    using S = TablePlacement;
    static constexpr std::string_view name = "TablePlacement";
    static constexpr std::tuple fields{
        req("table", &S::table),
        req("position", &S::position),
    };
};

// format_version is required, and trains_from_json checks it before this record is read, so a file
// of an unsupported version gets a version error instead of one about its keys. The first three
// lists are written even while empty; the later ones appear only with content, so a layout without
// cars or tables has no keys for them.
template <> struct Record<TrainsFile> {
    using S = TrainsFile;
    static constexpr std::string_view name = "TrainsFile";
    static constexpr std::tuple fields{
        req("format_version", &S::format_version),
        opt("vehicles", &S::vehicles),
        opt("consists", &S::consists),
        opt("placements", &S::placements),
        opt("road_vehicles", &S::road_vehicles, Omit::Empty),
        opt("car_placements", &S::car_placements, Omit::Empty),
        opt("tables", &S::tables, Omit::Empty),
    };
};

} // namespace cv::json
