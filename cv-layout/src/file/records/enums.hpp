/*
 * Pairs every listed enumerator with the text that stands for it in the file, one EnumNames
 * specialisation for each enumeration. The codecs use the array both ways, from text to value and
 * from value to text, so each text must be unique within its array. Lookup goes by type, which is
 * why main can name a track class and a signal kind, and left a rail and a plate side, without a
 * clash. Changing a text makes files that hold the old one unreadable, while renaming an
 * enumerator alone does not.
 */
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
    // The array takes its length from its rows, so a new enumerator needs no count changed.
    // Nothing in the array itself demands a row for it, though, so add one together with the
    // enumerator.
    static constexpr EnumName<PortColor> names[]{
        {PortColor::red, "red"},
        {PortColor::green, "green"},
    };
};
// The underscore in short_ is there because short is a C++ keyword. The file text has none: short_
// is stored as "short".
template <> struct EnumNames<Trailing> {
    static constexpr EnumName<Trailing> names[]{
        {Trailing::switch_over, "switch_over"},
        {Trailing::short_, "short"},
        {Trailing::merge, "merge"},
    };
};
template <> struct EnumNames<TableKind> {
    static constexpr EnumName<TableKind> names[]{
        {TableKind::transfer, "transfer"},
        {TableKind::turn, "turn"},
    };
};
template <> struct EnumNames<Rail> {
    static constexpr EnumName<Rail> names[]{
        {Rail::both, "both"},
        {Rail::left, "left"},
        {Rail::right, "right"},
    };
};
// The text "none" is a stated choice and differs from a missing key, which leaves the colour
// unset.
template <> struct EnumNames<BallastColour> {
    static constexpr EnumName<BallastColour> names[]{
        {BallastColour::granite, "granite"},
        {BallastColour::basalt, "basalt"},
        {BallastColour::brown_grey, "brown_grey"},
        {BallastColour::rust, "rust"},
        {BallastColour::mixed, "mixed"},
        {BallastColour::none, "none"},
    };
};
template <> struct EnumNames<SleeperKind> {
    static constexpr EnumName<SleeperKind> names[]{
        {SleeperKind::wood, "wood"},
        {SleeperKind::weathered, "weathered"},
        {SleeperKind::concrete, "concrete"},
    };
};
template <> struct EnumNames<PlateSide> {
    static constexpr EnumName<PlateSide> names[]{
        {PlateSide::left, "left"},
        {PlateSide::right, "right"},
    };
};
template <> struct EnumNames<End> {
    static constexpr EnumName<End> names[]{
        {End::A, "A"},
        {End::B, "B"},
    };
};
template <> struct EnumNames<TrackClass> {
    static constexpr EnumName<TrackClass> names[]{
        {TrackClass::main, "main"},
        {TrackClass::branch, "branch"},
        {TrackClass::station, "station"},
        {TrackClass::siding, "siding"},
        {TrackClass::hidden, "hidden"},
        {TrackClass::tram, "tram"},
    };
};
// As new is a keyword, the enumerator is new_ while the file says "new".
template <> struct EnumNames<RailLook> {
    static constexpr EnumName<RailLook> names[]{
        {RailLook::new_, "new"},
        {RailLook::used, "used"},
        {RailLook::rusty, "rusty"},
    };
};
template <> struct EnumNames<SignalKind> {
    static constexpr EnumName<SignalKind> names[]{
        {SignalKind::main, "main"},
        {SignalKind::main_two, "main_two"},
        {SignalKind::distant, "distant"},
        {SignalKind::distant_two, "distant_two"},
        {SignalKind::shunt, "shunt"},
    };
};
// Shares the text "short" with Trailing; the type being read decides which enumerator it becomes.
template <> struct EnumNames<IrRange> {
    static constexpr EnumName<IrRange> names[]{
        {IrRange::normal, "normal"},
        {IrRange::short_, "short"},
    };
};
// The longest list, and the unknown-name message shows it in this order, so place a new effect
// where it is declared in the enumeration. Only continue_ differs from its text, again because of
// a keyword.
template <> struct EnumNames<Effect> {
    static constexpr EnumName<Effect> names[]{
        {Effect::stop, "stop"},
        {Effect::ir_stop, "ir_stop"},
        {Effect::continue_, "continue"},
        {Effect::brake, "brake"},
        {Effect::restore, "restore"},
        {Effect::speed, "speed"},
        {Effect::speed_min, "speed_min"},
        {Effect::speed_max, "speed_max"},
        {Effect::speed_default, "speed_default"},
        {Effect::function_on, "function_on"},
        {Effect::function_off, "function_off"},
        {Effect::lane, "lane"},
        {Effect::magnet, "magnet"},
        {Effect::log, "log"},
        {Effect::not_simulated, "not_simulated"},
    };
};
template <> struct EnumNames<Facing> {
    static constexpr EnumName<Facing> names[]{
        {Facing::forward, "forward"},
        {Facing::reversed, "reversed"},
    };
};
// The texts keep the mixed case of the enumerators, unlike the lower-case names used for most of
// the other enumerations.
template <> struct EnumNames<Dir> {
    static constexpr EnumName<Dir> names[]{
        {Dir::AtoB, "AtoB"},
        {Dir::BtoA, "BtoA"},
    };
};
template <> struct EnumNames<CableKind> {
    static constexpr EnumName<CableKind> names[]{
        {CableKind::to_and_fro, "to_and_fro"},
        {CableKind::circulating, "circulating"},
    };
};
template <> struct EnumNames<SectionPowerKind> {
    static constexpr EnumName<SectionPowerKind> names[]{
        {SectionPowerKind::signal, "signal"},
        {SectionPowerKind::output, "output"},
    };
};
// These two texts start with a capital, so copy the spelling exactly when writing a file by hand.
template <> struct EnumNames<CouplerKind> {
    static constexpr EnumName<CouplerKind> names[]{
        {CouplerKind::Waltz, "Waltz"},
        {CouplerKind::Electric, "Electric"},
    };
};

} // namespace cv::json
