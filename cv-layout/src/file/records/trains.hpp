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
    static constexpr std::string_view name = "TrackPos";
    static constexpr auto fields =
        std::make_tuple(req("edge", &TrackPos::edge), req("offset_mm", &TrackPos::offset_mm),
                        req("heading", &TrackPos::heading));
};

template <> struct Record<Coupler> {
    static constexpr std::string_view name = "Coupler";
    static constexpr auto fields =
        std::make_tuple(req("function", &Coupler::function), req("kind", &Coupler::kind));
};
template <> struct Record<LocoSpec> {
    static constexpr std::string_view name = "LocoSpec";
    static constexpr auto fields = std::make_tuple(
        req("address", &LocoSpec::address), opt("speed_steps", &LocoSpec::speed_steps),
        req("v_max_mm_s", &LocoSpec::v_max_mm_s), req("accel_mm_s2", &LocoSpec::accel_mm_s2),
        req("brake_mm_s2", &LocoSpec::brake_mm_s2), opt("curve", &LocoSpec::curve),
        opt("ov_id", &LocoSpec::ov_id, Omit::Absent),
        opt("couplers", &LocoSpec::couplers, Omit::Empty),
        opt("tractive_effort_g", &LocoSpec::tractive_effort_g, Omit::Absent));
};
template <> struct Record<CarKind> {
    static constexpr std::string_view name = "CarKind";
    static constexpr auto fields = std::make_tuple();
};

// {"type": "car"} or {"type": "loco", <LocoSpec keys>}; also the array form
// ["loco", <LocoSpec values>]. Unknown tags list `loco` before `car`, the
// reverse of the variant's order.
template <> struct Union<VehicleKind> {
    static constexpr std::string_view name = "VehicleKind";
    static constexpr std::string_view tag = "type";
    static constexpr std::array<std::string_view, 2> names{"loco", "car"};
    static constexpr std::array<std::size_t, 2> alternatives{1, 0};
    // A locomotive's array form is named after LocoSpec itself.
    static constexpr bool newtype_variants = true;
};

template <> struct Record<Vehicle> {
    static constexpr std::string_view name = "Vehicle";
    static constexpr auto fields =
        std::make_tuple(req("id", &Vehicle::id), opt("name", &Vehicle::name),
                        req("length_over_buffers_mm", &Vehicle::length_over_buffers_mm),
                        req("detected", &Vehicle::detected), req("kind", &Vehicle::kind),
                        opt("axles_mm", &Vehicle::axles_mm, Omit::Absent),
                        opt("mass_g", &Vehicle::mass_g, Omit::Absent),
                        opt("bodies_mm", &Vehicle::bodies_mm, Omit::Empty),
                        opt("model", &Vehicle::model, Omit::Absent),
                        opt("min_radius_mm", &Vehicle::min_radius_mm, Omit::Absent));
};
template <> struct Record<ConsistVehicle> {
    static constexpr std::string_view name = "ConsistVehicle";
    static constexpr auto fields = std::make_tuple(req("vehicle", &ConsistVehicle::vehicle),
                                                   opt("facing", &ConsistVehicle::facing));
};
template <> struct Record<Consist> {
    static constexpr std::string_view name = "Consist";
    static constexpr auto fields = std::make_tuple(
        req("id", &Consist::id), opt("name", &Consist::name), req("vehicles", &Consist::vehicles),
        opt("lead", &Consist::lead, Omit::Absent));
};
template <> struct Record<Placement> {
    static constexpr std::string_view name = "Placement";
    static constexpr auto fields =
        std::make_tuple(req("consist", &Placement::consist), req("front", &Placement::front),
                        opt("covers", &Placement::covers, Omit::Empty));
};

template <> struct Record<Action> {
    static constexpr std::string_view name = "Action";
    static constexpr auto fields = std::make_tuple(
        req("does", &Action::does), opt("function", &Action::function, Omit::Absent),
        opt("arg", &Action::arg, Omit::Zero), opt("for_mm", &Action::for_mm, Omit::Absent));
};
template <> struct Record<SequenceDef> {
    static constexpr std::string_view name = "SequenceDef";
    static constexpr auto fields = std::make_tuple(
        req("code", &SequenceDef::code), req("does", &SequenceDef::does),
        opt("at_once", &SequenceDef::at_once, Omit::False),
        opt("function", &SequenceDef::function, Omit::Absent),
        opt("arg", &SequenceDef::arg, Omit::Zero),
        opt("for_mm", &SequenceDef::for_mm, Omit::Absent),
        opt("also", &SequenceDef::also, Omit::Empty),
        opt("label", &SequenceDef::label, Omit::Absent), req("name", &SequenceDef::name));
};
template <> struct Record<Link> {
    static constexpr std::string_view name = "Link";
    static constexpr auto fields = std::make_tuple(
        req("length_mm", &Link::length_mm), req("width_mm", &Link::width_mm),
        req("height_mm", &Link::height_mm), req("wheelbase_mm", &Link::wheelbase_mm),
        req("front_overhang_mm", &Link::front_overhang_mm),
        opt("hitch_behind_mm", &Link::hitch_behind_mm, Omit::Zero),
        opt("max_bend_deg", &Link::max_bend_deg, Omit::Absent));
};
template <> struct Record<RoadVehicle> {
    static constexpr std::string_view name = "RoadVehicle";
    static constexpr auto fields = std::make_tuple(
        req("id", &RoadVehicle::id), opt("name", &RoadVehicle::name),
        opt("model", &RoadVehicle::model, Omit::Absent), opt("profile", &RoadVehicle::profile),
        req("links", &RoadVehicle::links), req("arm_mm", &RoadVehicle::arm_mm),
        opt("max_lock_deg", &RoadVehicle::max_lock_deg, Omit::Absent),
        req("min_radius_mm", &RoadVehicle::min_radius_mm),
        req("cruise_mm_s", &RoadVehicle::cruise_mm_s), opt("max_mm_s", &RoadVehicle::max_mm_s),
        req("accel_mm_s2", &RoadVehicle::accel_mm_s2),
        req("decel_mm_s2", &RoadVehicle::decel_mm_s2),
        req("stop_decel_mm_s2", &RoadVehicle::stop_decel_mm_s2),
        opt("ir_stop_decel_mm_s2", &RoadVehicle::ir_stop_decel_mm_s2),
        req("brake_mm_s", &RoadVehicle::brake_mm_s),
        opt("brake_distance_mm", &RoadVehicle::brake_distance_mm, Omit::Absent),
        opt("brake_release_mm", &RoadVehicle::brake_release_mm, Omit::Absent),
        req("hall_behind_mm", &RoadVehicle::hall_behind_mm),
        req("hall_right_mm", &RoadVehicle::hall_right_mm),
        req("hall_radius_mm", &RoadVehicle::hall_radius_mm),
        opt("ir_fov_deg", &RoadVehicle::ir_fov_deg),
        opt("distance_range_mm", &RoadVehicle::distance_range_mm),
        opt("rear_ir_cone_deg", &RoadVehicle::rear_ir_cone_deg),
        opt("follow_gap_mm", &RoadVehicle::follow_gap_mm),
        opt("follow_min_gap_mm", &RoadVehicle::follow_min_gap_mm),
        opt("follow_max_change_mm_s2", &RoadVehicle::follow_max_change_mm_s2),
        opt("follow_overshoot", &RoadVehicle::follow_overshoot),
        opt("follow_decel_mm_s2", &RoadVehicle::follow_decel_mm_s2),
        // Written as null when absent: an absent key reads as 1000 ms.
        opt("ir_stop_release_ms", &RoadVehicle::ir_stop_release_ms),
        opt("notes", &RoadVehicle::notes, Omit::Empty));
};
template <> struct Record<CarPlacement> {
    static constexpr std::string_view name = "CarPlacement";
    static constexpr auto fields =
        std::make_tuple(req("id", &CarPlacement::id), req("vehicle", &CarPlacement::vehicle),
                        req("at", &CarPlacement::at), opt("running", &CarPlacement::running),
                        opt("lane", &CarPlacement::lane, Omit::Absent),
                        opt("sequences", &CarPlacement::sequences, Omit::Empty));
};

template <> struct Record<TrainsFile> {
    static constexpr std::string_view name = "TrainsFile";
    static constexpr auto fields = std::make_tuple(
        req("format_version", &TrainsFile::format_version), opt("vehicles", &TrainsFile::vehicles),
        opt("consists", &TrainsFile::consists), opt("placements", &TrainsFile::placements),
        opt("road_vehicles", &TrainsFile::road_vehicles, Omit::Empty),
        opt("car_placements", &TrainsFile::car_placements, Omit::Empty));
};

} // namespace cv::json
