#include "cv/tracklib/system_file.hpp"

#include "cv/json/record.hpp"

namespace cv::json {

template <>
struct EnumNames<tracklib::GuideKind> {
    static constexpr std::array<std::string_view, 2> names{"tape", "wire"};
};

template <>
struct Record<tracklib::JointPlay> {
    using T = tracklib::JointPlay;
    static constexpr std::string_view name = "JointPlay";
    static constexpr auto fields = std::make_tuple(req("mm", &T::mm), req("deg", &T::deg));
};

template <>
struct Record<tracklib::ParamDef> {
    using T = tracklib::ParamDef;
    static constexpr std::string_view name = "ParamDef";
    static constexpr auto fields =
        std::make_tuple(req("name", &T::name), req("min", &T::min), req("max", &T::max),
                        req("default", &T::default_value), opt("unit", &T::unit, Omit::Empty),
                        opt("note", &T::note, Omit::Empty));
};

template <>
struct Record<tracklib::PartEntry> {
    using T = tracklib::PartEntry;
    static constexpr std::string_view name = "PartEntry";
    static constexpr auto fields = std::make_tuple(
        req("part_no", &T::part_no), opt("aliases", &T::aliases, Omit::Empty),
        opt("description", &T::description, Omit::Empty), opt("same_as", &T::same_as, Omit::Absent),
        opt("def", &T::def, Omit::Absent), opt("note", &T::note, Omit::Empty),
        opt("joint_play", &T::joint_play, Omit::Absent), opt("params", &T::params, Omit::Empty),
        opt("template", &T::template_value, Omit::Absent));
};

template <>
struct Record<tracklib::SystemFile> {
    using T = tracklib::SystemFile;
    static constexpr std::string_view name = "SystemFile";
    static constexpr auto fields = std::make_tuple(
        req("format_version", &T::format_version), req("id", &T::id), req("system", &T::system),
        opt("known_as", &T::known_as, Omit::Empty), req("manufacturer", &T::manufacturer),
        opt("scale", &T::scale, Omit::Empty), req("gauge_mm", &T::gauge_mm),
        req("bed_mm", &T::bed_mm), opt("bedding", &T::bedding, Omit::False),
        req("rails", &T::rails), req("profile", &T::profile),
        opt("based_on", &T::based_on, Omit::Absent),
        opt("discontinued", &T::discontinued, Omit::Absent),
        opt("joint_play", &T::joint_play, Omit::Absent),
        opt("height_mm", &T::height_mm, Omit::Absent), opt("guide", &T::guide, Omit::Absent),
        req("parts", &T::parts));
};

template <>
struct Record<tracklib::Manifest> {
    using T = tracklib::Manifest;
    static constexpr std::string_view name = "Manifest";
    static constexpr auto fields =
        std::make_tuple(opt("name", &T::name), opt("version", &T::version),
                        opt("author", &T::author), opt("licence", &T::licence));
};

} // namespace cv::json

CV_JSON_DEFINE_CODEC(cv::tracklib::GuideKind);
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
    if (v.is_array()) {
        for (json::Value &e : v.as_array())
            canonicalise(e);
    } else if (v.is_object()) {
        json::Object &o = v.as_object();
        for (json::Member &m : o)
            canonicalise(m.value);
        o = json::make_object(std::move(o));
    }
}

} // namespace

Result<SystemFile> SystemFile::from_json(std::string_view text) {
    auto file = json::from_library_text<SystemFile>(text);
    if (!file.ok())
        return file;
    for (PartEntry &e : file->parts)
        if (e.template_value)
            canonicalise(*e.template_value);
    return file;
}

std::string SystemFile::to_json() const { return json::to_text(*this, true); }

Result<Manifest> Manifest::from_json(std::string_view text) {
    return json::from_library_text<Manifest>(text);
}

} // namespace cv::tracklib
