#include "cv/tracklib/ir_module_type.hpp"

#include "cv/json/record.hpp"

namespace cv::json {

// The layout reads no module types, so their LED defaults are described here.
template <>
struct Record<LedDefaults> {
    static constexpr std::string_view name = "LedDefaults";
    static constexpr auto fields = std::make_tuple(
        req("range_mm", &LedDefaults::range_mm), req("short_range_mm", &LedDefaults::short_range_mm),
        req("cone_deg", &LedDefaults::cone_deg), req("lateral_mm", &LedDefaults::lateral_mm));
};

template <>
struct Record<tracklib::IrPreset> {
    using P = cv::tracklib::IrPreset;
    static constexpr std::string_view name = "IrPreset";
    static constexpr auto fields = std::make_tuple(req("id", &P::id), req("name", &P::name),
                                                   opt("separate", &P::separate, Omit::False),
                                                   req("states", &P::states), opt("note", &P::note, Omit::Empty));
};

template <>
struct Record<tracklib::IrModuleType> {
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

} // namespace cv::json

CV_JSON_DEFINE_RECORD(cv::LedDefaults);
CV_JSON_DEFINE_RECORD(cv::tracklib::IrPreset);
CV_JSON_DEFINE_RECORD(cv::tracklib::IrModuleType);

namespace cv::tracklib {

cv::IrModuleType IrModuleType::for_layout() const {
    cv::IrModuleType out;
    out.id = id;
    out.output_prefix = output_prefix;
    out.supplied_outputs = supplied_outputs;
    out.max_outputs = max_outputs;
    out.outputs_copy_first = outputs_copy_first;
    out.led = led;
    out.states = states;
    out.default_state = default_state;
    for (const IrPreset &p : presets)
        out.presets.push_back({p.id, p.separate, p.states});
    return out;
}

} // namespace cv::tracklib
