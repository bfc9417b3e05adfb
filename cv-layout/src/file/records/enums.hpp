#pragma once
// The names of the layout and trains files' enumerations, in declaration
// order (the order the unknown-name message lists them in). `CouplerKind`
// and `SectionPowerKind` have codecs of their own (file_codecs.cpp) that
// use these names.

#include <array>
#include <string_view>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/accessories.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/control.hpp"
#include "cv/layout/module.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/trains.hpp"

namespace cv::json {

template <> struct EnumNames<PortColor> {
    static constexpr std::array<std::string_view, 2> names{"red", "green"};
};
template <> struct EnumNames<Trailing> {
    static constexpr std::array<std::string_view, 3> names{"switch_over", "short", "merge"};
};
template <> struct EnumNames<TableKind> {
    static constexpr std::array<std::string_view, 2> names{"transfer", "turn"};
};
template <> struct EnumNames<Rail> {
    static constexpr std::array<std::string_view, 3> names{"both", "left", "right"};
};
template <> struct EnumNames<BallastColour> {
    static constexpr std::array<std::string_view, 6> names{"granite", "basalt", "brown_grey",
                                                           "rust",    "mixed",  "none"};
};
template <> struct EnumNames<SleeperKind> {
    static constexpr std::array<std::string_view, 3> names{"wood", "weathered", "concrete"};
};
template <> struct EnumNames<PlateSide> {
    static constexpr std::array<std::string_view, 2> names{"left", "right"};
};
template <> struct EnumNames<End> {
    static constexpr std::array<std::string_view, 2> names{"A", "B"};
};
template <> struct EnumNames<TrackClass> {
    static constexpr std::array<std::string_view, 6> names{"main",   "branch", "station",
                                                           "siding", "hidden", "tram"};
};
template <> struct EnumNames<RailLook> {
    static constexpr std::array<std::string_view, 3> names{"new", "used", "rusty"};
};
template <> struct EnumNames<SignalKind> {
    static constexpr std::array<std::string_view, 5> names{"main", "main_two", "distant",
                                                           "distant_two", "shunt"};
};
template <> struct EnumNames<IrRange> {
    static constexpr std::array<std::string_view, 2> names{"normal", "short"};
};
template <> struct EnumNames<Effect> {
    static constexpr std::array<std::string_view, 15> names{
        "stop",         "ir_stop",   "continue",  "brake",         "restore",
        "speed",        "speed_min", "speed_max", "speed_default", "function_on",
        "function_off", "lane",      "magnet",    "log",           "not_simulated"};
};
template <> struct EnumNames<Facing> {
    static constexpr std::array<std::string_view, 2> names{"forward", "reversed"};
};
template <> struct EnumNames<Dir> {
    static constexpr std::array<std::string_view, 2> names{"AtoB", "BtoA"};
};
template <> struct EnumNames<CableKind> {
    static constexpr std::array<std::string_view, 2> names{"to_and_fro", "circulating"};
};
template <> struct EnumNames<SectionPowerKind> {
    static constexpr std::array<std::string_view, 2> names{"signal", "output"};
};
template <> struct EnumNames<CouplerKind> {
    static constexpr std::array<std::string_view, 2> names{"Waltz", "Electric"};
};

} // namespace cv::json
