/*
 * Binds track system files and manifests to JSON through tables that name each member, say whether
 * it is required and tell when an optional one is left out of written text. Reading a system file
 * adds a second pass, which brings the free-form template of each part into a canonical key order.
 * The specialisations must stand before the macros that use them, since C++ does not allow one to
 * be declared after its first use.
 */
#include "cv/tracklib/system_file.hpp"

#include "cv/json/record.hpp"

namespace cv::json {

template <> struct EnumNames<tracklib::GuideKind> {
    static constexpr EnumName<tracklib::GuideKind> names[]{
        {tracklib::GuideKind::Tape, "tape"},
        {tracklib::GuideKind::Wire, "wire"},
    };
};

template <> struct Record<tracklib::JointPlay> {
    using S = tracklib::JointPlay;
    static constexpr std::string_view name = "JointPlay";
    static constexpr std::tuple fields{
        req("mm", &S::mm),
        req("deg", &S::deg),
    };
};

// The JSON key "default" is a C++ keyword, hence the different member name.
template <> struct Record<tracklib::ParamDef> {
    using S = tracklib::ParamDef;
    static constexpr std::string_view name = "ParamDef";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("min", &S::min),
        req("max", &S::max),
        req("default", &S::default_value),
        opt("unit", &S::unit, Omit::Empty),
        opt("note", &S::note, Omit::Empty),
    };
};

// Only part_no is required. The template is free JSON, which SystemFile::from_json puts in order
// after reading.
template <> struct Record<tracklib::PartEntry> {
    using S = tracklib::PartEntry;
    static constexpr std::string_view name = "PartEntry";
    static constexpr std::tuple fields{
        req("part_no", &S::part_no),
        opt("aliases", &S::aliases, Omit::Empty),
        opt("description", &S::description, Omit::Empty),
        opt("same_as", &S::same_as, Omit::Absent),
        opt("def", &S::def, Omit::Absent),
        opt("note", &S::note, Omit::Empty),
        opt("joint_play", &S::joint_play, Omit::Absent),
        opt("params", &S::params, Omit::Empty),
        opt("template", &S::template_value, Omit::Absent),
    };
};

// When scale is left out, scale_name infers it from gauge_mm, which is required.
template <> struct Record<tracklib::SystemFile> {
    using S = tracklib::SystemFile;
    static constexpr std::string_view name = "SystemFile";
    static constexpr std::tuple fields{
        req("format_version", &S::format_version),
        req("id", &S::id),
        req("system", &S::system),
        opt("known_as", &S::known_as, Omit::Empty),
        req("manufacturer", &S::manufacturer),
        opt("scale", &S::scale, Omit::Empty),
        req("gauge_mm", &S::gauge_mm),
        req("bed_mm", &S::bed_mm),
        opt("bedding", &S::bedding, Omit::False),
        req("rails", &S::rails),
        req("profile", &S::profile),
        opt("based_on", &S::based_on, Omit::Absent),
        opt("discontinued", &S::discontinued, Omit::Absent),
        opt("joint_play", &S::joint_play, Omit::Absent),
        opt("height_mm", &S::height_mm, Omit::Absent),
        opt("guide", &S::guide, Omit::Absent),
        opt("track_spacing_mm", &S::track_spacing_mm, Omit::Absent),
        req("parts", &S::parts),
    };
};

template <> struct Record<tracklib::Manifest> {
    using S = tracklib::Manifest;
    static constexpr std::string_view name = "Manifest";
    static constexpr std::tuple fields{
        opt("name", &S::name),
        opt("version", &S::version),
        opt("author", &S::author),
        opt("licence", &S::licence),
    };
};

} // namespace cv::json

CV_JSON_DEFINE_ENUM(cv::tracklib::GuideKind);
CV_JSON_DEFINE_RECORD(cv::tracklib::JointPlay);
CV_JSON_DEFINE_RECORD(cv::tracklib::ParamDef);
CV_JSON_DEFINE_RECORD(cv::tracklib::PartEntry);
CV_JSON_DEFINE_RECORD(cv::tracklib::SystemFile);
CV_JSON_DEFINE_RECORD(cv::tracklib::Manifest);

namespace cv::tracklib {

namespace {

// The text route keeps every member in file order so that repeated fields
// can be refused; a template is plain JSON, held as a key-ordered map whose
// later keys win.
void canonicalise(json::Value &v) {
    // Children are handled before their parent, so nested objects are already in order when the
    // outer one is rebuilt.
    if (v.is_array()) {
        for (json::Value &e : v.as_array())
            canonicalise(e);
    } else if (v.is_object()) {
        auto &&o = v.as_object();
        for (json::Member &m : o)
            canonicalise(m.value);
        // An object {"b":1,"a":2,"b":3} ends as {"a":2,"b":3}.
        o = json::make_object(std::move(o));
    }
}

} // namespace

// A read error is passed on before any part is touched.
Result<SystemFile> SystemFile::from_json(std::string_view text) {
    auto file = json::from_library_text<SystemFile>(text);
    if (!file.ok())
        return file;
    // Only templates are reordered; for the declared records, repeated fields have already been
    // refused by the reader.
    for (PartEntry &e : file->parts)
        if (e.template_value)
            canonicalise(*e.template_value);
    return file;
}

// The flag selects the spaced layout; false gives compact text.
std::string SystemFile::to_json() const { return json::to_text(*this, true); }

// No second pass is needed, as a manifest has no template.
Result<Manifest> Manifest::from_json(std::string_view text) {
    return json::from_library_text<Manifest>(text);
}

} // namespace cv::tracklib
