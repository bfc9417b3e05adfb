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
    static constexpr std::string_view name = "Magnet";
    static constexpr auto fields = std::make_tuple(
        req("id", &Magnet::id), req("edge", &Magnet::edge), req("offset_mm", &Magnet::offset_mm),
        req("lateral_mm", &Magnet::lateral_mm),
        // Older files name the sequence "pole".
        req("code", &Magnet::code).with_alias("pole").checked(&check_magnet_code),
        opt("spacing_mm", &Magnet::spacing_mm),
        opt("spacing_unlike_mm", &Magnet::spacing_unlike_mm, Omit::Absent),
        opt("layer", &Magnet::layer, Omit::Empty));
};

template <> struct Record<IrCommand> {
    static constexpr std::string_view name = "IrCommand";
    static constexpr auto fields =
        std::make_tuple(req("cmd", &IrCommand::cmd), opt("arg", &IrCommand::arg, Omit::Zero),
                        opt("range", &IrCommand::range, Omit::Default));
};
template <> struct Record<IrOutput> {
    static constexpr std::string_view name = "IrOutput";
    static constexpr auto fields = std::make_tuple(
        req("name", &IrOutput::name), req("edge", &IrOutput::edge),
        req("offset_mm", &IrOutput::offset_mm), opt("lateral_mm", &IrOutput::lateral_mm),
        req("aim", &IrOutput::aim), opt("aim_offset_deg", &IrOutput::aim_offset_deg, Omit::Zero),
        req("range_mm", &IrOutput::range_mm), req("short_range_mm", &IrOutput::short_range_mm),
        req("cone_deg", &IrOutput::cone_deg), opt("height_mm", &IrOutput::height_mm, Omit::Absent));
};
template <> struct Record<IrState> {
    static constexpr std::string_view name = "IrState";
    static constexpr auto fields =
        std::make_tuple(req("name", &IrState::name), opt("ports", &IrState::ports, Omit::Empty),
                        req("sends", &IrState::sends));
};
template <> struct Record<IrModule> {
    static constexpr std::string_view name = "IrModule";
    static constexpr auto fields = std::make_tuple(
        req("id", &IrModule::id), opt("name", &IrModule::name, Omit::Empty),
        opt("kind", &IrModule::kind), req("outputs", &IrModule::outputs),
        req("states", &IrModule::states), req("default_state", &IrModule::default_state),
        opt("ports", &IrModule::ports, Omit::Empty), opt("preset", &IrModule::preset, Omit::Empty),
        opt("own_per_led", &IrModule::own_per_led, Omit::False),
        opt("ov_id", &IrModule::ov_id, Omit::Absent), opt("layer", &IrModule::layer, Omit::Empty));
};

template <> struct Record<CatenarySettings> {
    static constexpr std::string_view name = "CatenarySettings";
    static constexpr auto fields =
        std::make_tuple(opt("masts_only", &CatenarySettings::masts_only, Omit::False),
                        opt("span_mm", &CatenarySettings::span_mm, Omit::Absent),
                        opt("mast_side_mm", &CatenarySettings::mast_side_mm, Omit::Absent),
                        opt("mast_model", &CatenarySettings::mast_model, Omit::Absent),
                        opt("system", &CatenarySettings::system, Omit::Absent));
};
template <> struct Record<MastPin> {
    static constexpr std::string_view name = "MastPin";
    static constexpr auto fields =
        std::make_tuple(req("edge", &MastPin::edge), req("offset_mm", &MastPin::offset_mm),
                        opt("side", &MastPin::side, Omit::Absent));
};

} // namespace cv::json
