/*
 * Maps each record's JSON keys to struct members through a constexpr tuple, which the generic
 * reader and writer walk, as does locate_refusal when it names a refused value. A req key must be
 * there on reading, while an opt key may be missing, and its Omit rule says which value is left
 * out on writing. accessories.cpp holds one CV_JSON_DEFINE_RECORD line for each record here, so a
 * new record follows in both places.
 */
#pragma once
// File form of the car-system and catenary equipment of a layout: magnets,
// IR modules with their LEDs, states and commands, the catenary settings and
// hand-placed masts.

#include <string>
#include <string_view>
#include <tuple>

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/accessories.hpp"

namespace cv::json {

template <> struct Record<Magnet> {
    using S = Magnet;
    static constexpr std::string_view name = "Magnet";
    // check_magnet_code is also what layout_to_json_checked runs over the magnets before a save.
    // Both must keep using the same check, or a layout could be saved that this record then
    // refuses to read.
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        req("lateral_mm", &S::lateral_mm),
        // Older files name the sequence "pole".
        req("code", &S::code).with_alias("pole").checked(&check_magnet_code),
        opt("spacing_mm", &S::spacing_mm),
        opt("spacing_unlike_mm", &S::spacing_unlike_mm, Omit::Absent),
        opt("layer", &S::layer, Omit::Empty),
    };
};

template <> struct Record<IrCommand> {
    using S = IrCommand;
    static constexpr std::string_view name = "IrCommand";
    // A zero arg and a default range leave no key behind, so what a missing key reads as is part
    // of the format: changing it would change the meaning of files already saved.
    static constexpr std::tuple fields{
        req("cmd", &S::cmd),
        opt("arg", &S::arg, Omit::Zero),
        opt("range", &S::range, Omit::Default),
    };
};
template <> struct Record<IrOutput> {
    using S = IrOutput;
    static constexpr std::string_view name = "IrOutput";
    // lateral_mm has no Omit rule, so it is written even at zero, yet a file without it still
    // reads; a zero aim_offset_deg is dropped.
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        opt("lateral_mm", &S::lateral_mm),
        req("aim", &S::aim),
        opt("aim_offset_deg", &S::aim_offset_deg, Omit::Zero),
        req("range_mm", &S::range_mm),
        req("short_range_mm", &S::short_range_mm),
        req("cone_deg", &S::cone_deg),
        opt("height_mm", &S::height_mm, Omit::Absent),
    };
};
template <> struct Record<IrState> {
    using S = IrState;
    static constexpr std::string_view name = "IrState";
    // sends is required even for a state that sends nothing, whereas an empty ports leaves no key.
    static constexpr std::tuple fields{
        req("name", &S::name),
        opt("ports", &S::ports, Omit::Empty),
        req("sends", &S::sends),
    };
};
template <> struct Record<IrModule> {
    using S = IrModule;
    static constexpr std::string_view name = "IrModule";
    static constexpr std::tuple fields{
        req("id", &S::id),
        opt("name", &S::name, Omit::Empty),
        opt("kind", &S::kind),
        req("outputs", &S::outputs),
        req("states", &S::states),
        req("default_state", &S::default_state),
        opt("ports", &S::ports, Omit::Empty),
        opt("preset", &S::preset, Omit::Empty),
        opt("own_per_led", &S::own_per_led, Omit::False),
        opt("ov_id", &S::ov_id, Omit::Absent),
        opt("layer", &S::layer, Omit::Empty),
    };
};

template <> struct Record<CatenarySettings> {
    using S = CatenarySettings;
    static constexpr std::string_view name = "CatenarySettings";
    // No key is required, so an empty object is a valid record. Members that are not set are left
    // out instead of being saved as a number, which keeps "not set" apart from a chosen value.
    static constexpr std::tuple fields{
        opt("masts_only", &S::masts_only, Omit::False),
        opt("span_mm", &S::span_mm, Omit::Absent),
        opt("mast_side_mm", &S::mast_side_mm, Omit::Absent),
        opt("mast_model", &S::mast_model, Omit::Absent),
        opt("system", &S::system, Omit::Absent),
    };
};
template <> struct Record<MastPin> {
    using S = MastPin;
    static constexpr std::string_view name = "MastPin";
    // The edge and the offset along it are both needed to place a mast; side is written only when
    // one was set.
    static constexpr std::tuple fields{
        req("edge", &S::edge),
        req("offset_mm", &S::offset_mm),
        opt("side", &S::side, Omit::Absent),
    };
};

} // namespace cv::json
