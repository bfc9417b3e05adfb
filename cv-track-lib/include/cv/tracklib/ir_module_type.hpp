#pragma once
// IR module types of the car system: transmitters beside the guide whose LEDs
// send commands to the road vehicles. A placed module (the layout's
// `IrModule`) copies its states from its type. `IrState`, `IrCommand`,
// `PortColor`, `IrRange`, `LedDefaults` and `LangMap` are the layout's own
// types; the layout reads its modules' states in the same form.

#include <optional>
#include <string>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/json/record.hpp"
#include "cv/layout/cars.hpp"
#include "cv/layout/json/accessories.hpp"

namespace cv::tracklib {

// A factory configuration: applying it replaces a module's states.
struct IrPreset {
    std::string id;
    LangMap name;
    bool separate = false; // each LED has commands of its own
    std::vector<IrState> states;
    std::string note;
    bool operator==(const IrPreset &) const = default;
};

struct IrModuleType {
    std::string id;
    LangMap name;
    std::string profile; // id of the CarProfile whose IR commands it sends
    std::optional<u64> max_outputs; // absent: no limit
    std::string output_prefix;      // LED names: prefix + number from 1
    u64 supplied_outputs = 1;       // LEDs of a new module; 0 counts as 1
    bool outputs_copy_first = false;
    bool editable = false;
    LedDefaults led; // mm and degrees
    std::vector<IrState> states;
    std::string default_state;
    // The first preset is the default one.
    std::vector<IrPreset> presets;
    std::string notes;
    bool operator==(const IrModuleType &) const = default;

    // The values the layout's IR module operations use.
    cv::IrModuleType for_layout() const;
};

} // namespace cv::tracklib

// The layout reads no module types, so their LED defaults are described here.
template <>
struct cv::json::Record<cv::LedDefaults> {
    static constexpr std::string_view name = "LedDefaults";
    static constexpr auto fields = std::make_tuple(
        req("range_mm", &LedDefaults::range_mm), req("short_range_mm", &LedDefaults::short_range_mm),
        req("cone_deg", &LedDefaults::cone_deg), req("lateral_mm", &LedDefaults::lateral_mm));
};

template <>
struct cv::json::Record<cv::tracklib::IrPreset> {
    using P = cv::tracklib::IrPreset;
    static constexpr std::string_view name = "IrPreset";
    static constexpr auto fields = std::make_tuple(req("id", &P::id), req("name", &P::name),
                                                   opt("separate", &P::separate, Omit::False),
                                                   req("states", &P::states), opt("note", &P::note, Omit::Empty));
};

template <>
struct cv::json::Record<cv::tracklib::IrModuleType> {
    using M = cv::tracklib::IrModuleType;
    static constexpr std::string_view name = "IrModuleType";
    static constexpr auto fields = std::make_tuple(
        req("id", &M::id), req("name", &M::name), req("profile", &M::profile),
        opt("max_outputs", &M::max_outputs, Omit::Absent), req("output_prefix", &M::output_prefix),
        opt("supplied_outputs", &M::supplied_outputs, Omit::Default),
        opt("outputs_copy_first", &M::outputs_copy_first, Omit::False), opt("editable", &M::editable, Omit::False),
        req("led", &M::led), req("states", &M::states), req("default_state", &M::default_state),
        opt("presets", &M::presets, Omit::Empty), opt("notes", &M::notes, Omit::Empty));
};
