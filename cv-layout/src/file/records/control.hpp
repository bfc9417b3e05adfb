#pragma once
// File form of what a command station sees: decoder ports, turnouts with
// their legs and positions, point sensors, sections, blocks, signals,
// switched outputs and turntables and transfer tables.

#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/control.hpp"

namespace cv::json {

template <> struct Record<Port> {
    static constexpr std::string_view name = "Port";
    static constexpr auto fields = std::make_tuple(
        req("address", &Port::address), opt("interface", &Port::interface, Omit::Absent));
};
template <> struct Record<Leg> {
    static constexpr std::string_view name = "Leg";
    static constexpr auto fields = std::make_tuple(req("name", &Leg::name), req("end", &Leg::end));
};
template <> struct Record<TurnoutPosition> {
    static constexpr std::string_view name = "TurnoutPosition";
    static constexpr auto fields =
        std::make_tuple(req("name", &TurnoutPosition::name), req("leg", &TurnoutPosition::leg),
                        opt("ports", &TurnoutPosition::ports));
};
template <> struct Record<Turnout> {
    static constexpr std::string_view name = "Turnout";
    static constexpr auto fields = std::make_tuple(
        req("id", &Turnout::id), req("node", &Turnout::node), req("part_no", &Turnout::part_no),
        // Written as null while the toe is open; the array form must hold it.
        opt("toe", &Turnout::toe).required_in_array(), req("legs", &Turnout::legs),
        req("positions", &Turnout::positions), req("default_position", &Turnout::default_position),
        opt("ports", &Turnout::ports), opt("trailing", &Turnout::trailing, Omit::Absent),
        opt("rocrail_id", &Turnout::rocrail_id, Omit::Absent),
        opt("ov_id", &Turnout::ov_id, Omit::Absent),
        opt("grade_allowance_pct", &Turnout::grade_allowance_pct, Omit::Absent),
        opt("switch_time_ms", &Turnout::switch_time_ms, Omit::Absent));
};

template <> struct Record<ContactAction> {
    static constexpr std::string_view name = "ContactAction";
    static constexpr auto fields = std::make_tuple(req("address", &ContactAction::address),
                                                   req("position", &ContactAction::position));
};
template <> struct Record<PointSensor> {
    static constexpr std::string_view name = "PointSensor";
    static constexpr auto fields = std::make_tuple(
        req("id", &PointSensor::id), opt("address", &PointSensor::address, Omit::Absent),
        req("edge", &PointSensor::edge), req("offset_mm", &PointSensor::offset_mm),
        opt("rocrail_id", &PointSensor::rocrail_id, Omit::Absent),
        opt("ov_id", &PointSensor::ov_id, Omit::Absent),
        opt("interface", &PointSensor::interface, Omit::Absent),
        opt("action", &PointSensor::action, Omit::Absent));
};

template <> struct Record<Interval> {
    static constexpr std::string_view name = "Interval";
    static constexpr auto fields =
        std::make_tuple(req("edge", &Interval::edge), req("from_mm", &Interval::from_mm),
                        req("to_mm", &Interval::to_mm));
};
template <> struct Record<Section> {
    static constexpr std::string_view name = "Section";
    static constexpr auto fields =
        std::make_tuple(req("id", &Section::id), opt("address", &Section::address, Omit::Absent),
                        req("intervals", &Section::intervals),
                        opt("rocrail_id", &Section::rocrail_id, Omit::Absent),
                        opt("ov_id", &Section::ov_id, Omit::Absent),
                        opt("interface", &Section::interface, Omit::Absent),
                        opt("block", &Section::block, Omit::Absent),
                        opt("by_pieces", &Section::by_pieces, Omit::False),
                        opt("power", &Section::power, Omit::Absent),
                        opt("circuit", &Section::circuit, Omit::Empty));
};

template <> struct Record<Approach> {
    static constexpr std::string_view name = "Approach";
    static constexpr auto fields =
        std::make_tuple(opt("label", &Approach::label), opt("enter", &Approach::enter),
                        opt("in", &Approach::in), opt("stop_mm", &Approach::stop_mm, Omit::Absent));
};
template <> struct Record<Block> {
    static constexpr std::string_view name = "Block";
    static constexpr auto fields = std::make_tuple(
        req("id", &Block::id), req("sections", &Block::sections), opt("side_a", &Block::side_a),
        opt("side_b", &Block::side_b), opt("rocrail_id", &Block::rocrail_id, Omit::Absent),
        opt("ov_id", &Block::ov_id, Omit::Absent));
};

template <> struct Record<SignalAspect> {
    static constexpr std::string_view name = "SignalAspect";
    static constexpr auto fields =
        std::make_tuple(req("name", &SignalAspect::name), opt("ports", &SignalAspect::ports));
};
template <> struct Record<Signal> {
    static constexpr std::string_view name = "Signal";
    static constexpr auto fields = std::make_tuple(
        req("id", &Signal::id), opt("kind", &Signal::kind), req("edge", &Signal::edge),
        req("offset_mm", &Signal::offset_mm), opt("facing", &Signal::facing),
        opt("left", &Signal::left, Omit::False), opt("ports", &Signal::ports, Omit::Empty),
        opt("aspects", &Signal::aspects, Omit::Empty), opt("ov_id", &Signal::ov_id, Omit::Absent));
};
template <> struct Record<Output> {
    static constexpr std::string_view name = "Output";
    static constexpr auto fields = std::make_tuple(
        req("id", &Output::id), opt("name", &Output::name), req("port", &Output::port),
        opt("on", &Output::on), opt("buildings", &Output::buildings, Omit::Empty),
        opt("ov_id", &Output::ov_id, Omit::Absent));
};

template <> struct Record<TablePosition> {
    static constexpr std::string_view name = "TablePosition";
    static constexpr auto fields =
        std::make_tuple(req("name", &TablePosition::name), req("edge", &TablePosition::edge),
                        opt("angle_deg", &TablePosition::angle_deg, Omit::Absent));
};

template <> struct Record<TableTrack> {
    static constexpr std::string_view name = "TableTrack";
    static constexpr auto fields =
        std::make_tuple(req("nr", &TableTrack::nr), opt("name", &TableTrack::name, Omit::Empty),
                        req("node", &TableTrack::node), opt("ops", &TableTrack::ops, Omit::Empty),
                        opt("sensor", &TableTrack::sensor, Omit::Absent));
};
template <> struct Record<Table> {
    static constexpr std::string_view name = "Table";
    static constexpr auto fields = std::make_tuple(
        req("id", &Table::id), req("part_no", &Table::part_no), req("kind", &Table::kind),
        req("positions", &Table::positions), req("default_position", &Table::default_position),
        opt("outline", &Table::outline, Omit::Empty),
        req("bridge_width_mm", &Table::bridge_width_mm), opt("ov_id", &Table::ov_id, Omit::Absent),
        opt("centre", &Table::centre, Omit::Absent), opt("speed", &Table::speed, Omit::Absent),
        opt("address", &Table::address, Omit::Absent),
        opt("ov_tracks", &Table::ov_tracks, Omit::Empty),
        opt("ov_turn", &Table::ov_turn, Omit::Empty));
};

} // namespace cv::json
