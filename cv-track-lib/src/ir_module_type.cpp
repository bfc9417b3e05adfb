/*
 * Describes IR module types, their LED defaults and their presets as JSON records, and reduces a
 * module to the form the layout uses. The module's table refers to the other two through its led
 * and presets fields. for_layout copies from a module already read and leaves it unchanged.
 */
#include "cv/tracklib/ir_module_type.hpp"

#include "cv/json/record.hpp"

namespace cv::json {

// The layout reads no module types, so their LED defaults are described here.
template <> struct Record<LedDefaults> {
    using S = LedDefaults;
    static constexpr std::string_view name = "LedDefaults";
    // None of the four has a fallback, so a module's led entry must give them all.
    static constexpr std::tuple fields{
        req("range_mm", &S::range_mm),
        req("short_range_mm", &S::short_range_mm),
        req("cone_deg", &S::cone_deg),
        req("lateral_mm", &S::lateral_mm),
    };
};

template <> struct Record<tracklib::IrPreset> {
    using S = cv::tracklib::IrPreset;
    static constexpr std::string_view name = "IrPreset";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("name", &S::name),
        opt("separate", &S::separate, Omit::False),
        req("states", &S::states),
        opt("note", &S::note, Omit::Empty),
    };
};

// The key strings are the file format, so a new key should be optional if existing files are to
// stay readable.
template <> struct Record<tracklib::IrModuleType> {
    using S = cv::tracklib::IrModuleType;
    static constexpr std::string_view name = "IrModuleType";
    static constexpr std::tuple fields{
        req("id", &S::id),
        req("name", &S::name),
        req("profile", &S::profile),
        opt("max_outputs", &S::max_outputs, Omit::Absent),
        req("output_prefix", &S::output_prefix),
        opt("supplied_outputs", &S::supplied_outputs, Omit::Default),
        opt("outputs_copy_first", &S::outputs_copy_first, Omit::False),
        opt("editable", &S::editable, Omit::False),
        req("led", &S::led),
        req("states", &S::states),
        req("default_state", &S::default_state),
        opt("presets", &S::presets, Omit::Empty),
        opt("notes", &S::notes, Omit::Empty),
    };
};

} // namespace cv::json

CV_JSON_DEFINE_RECORD(cv::LedDefaults);
CV_JSON_DEFINE_RECORD(cv::tracklib::IrPreset);
CV_JSON_DEFINE_RECORD(cv::tracklib::IrModuleType);

namespace cv::tracklib {

// Copies field by field, so a new field that the layout needs must be added here as well. The
// display name, profile, editable flag and notes are left out.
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
    // The braces fill the layout's preset by position, so the order of these three must match its
    // members. The preset's name and note are dropped.
    for (const IrPreset &p : presets)
        out.presets.push_back({p.id, p.separate, p.states});
    return out;
}

} // namespace cv::tracklib
