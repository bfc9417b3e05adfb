#include "cv/tracklib/kit_file.hpp"

#include <cmath>

#include "cv/json/record.hpp"

namespace cv::json {

template <>
struct Record<tracklib::Animated> {
    static constexpr std::string_view name = "Animated";
    static constexpr auto fields = std::make_tuple(req("node", &tracklib::Animated::node), req("axis", &tracklib::Animated::axis),
                                                   req("angles", &tracklib::Animated::angles));
};

template <>
struct Record<tracklib::Lamp> {
    static constexpr std::string_view name = "Lamp";
    static constexpr auto fields = std::make_tuple(req("node", &tracklib::Lamp::node), req("material", &tracklib::Lamp::material),
                                                   req("colour", &tracklib::Lamp::colour), req("lamp", &tracklib::Lamp::lamp));
};

template <>
struct Record<tracklib::Kit> {
    static constexpr std::string_view name = "Kit";
    static constexpr auto fields = std::make_tuple(
        req("part_no", &tracklib::Kit::part_no), req("name", &tracklib::Kit::name), opt("name_en", &tracklib::Kit::name_en, Omit::Empty),
        opt("category", &tracklib::Kit::category, Omit::Empty), req("size_mm", &tracklib::Kit::size_mm),
        req("footprint", &tracklib::Kit::footprint), opt("style", &tracklib::Kit::style, Omit::Empty),
        opt("radius_mm", &tracklib::Kit::radius_mm, Omit::Absent), opt("model", &tracklib::Kit::model, Omit::Absent),
        opt("note", &tracklib::Kit::note, Omit::Empty), opt("url", &tracklib::Kit::url, Omit::Empty),
        opt("animation", &tracklib::Kit::animation, Omit::Empty), opt("lamps", &tracklib::Kit::lamps, Omit::Empty),
        opt("made_from", &tracklib::Kit::made_from, Omit::Absent), opt("made_to", &tracklib::Kit::made_to, Omit::Absent),
        opt("successor", &tracklib::Kit::successor, Omit::Empty), opt("made_for", &tracklib::Kit::made_for, Omit::Absent));
};

template <>
struct Record<tracklib::KitFile> {
    static constexpr std::string_view name = "KitFile";
    static constexpr auto fields = std::make_tuple(req("maker", &tracklib::KitFile::maker), req("scale", &tracklib::KitFile::scale),
                                                   req("kits", &tracklib::KitFile::kits));
};

} // namespace cv::json

CV_JSON_DEFINE_RECORD(cv::tracklib::Animated);
CV_JSON_DEFINE_RECORD(cv::tracklib::Lamp);
CV_JSON_DEFINE_RECORD(cv::tracklib::Kit);
CV_JSON_DEFINE_RECORD(cv::tracklib::KitFile);

namespace cv::tracklib {

namespace {
// The factor from a kit's own scale to the layout's, 1 when either is unknown.
double scale_factor(const Kit &kit, double layout_scale) {
    if (kit.made_for && *kit.made_for > 0 && layout_scale > 0)
        return *kit.made_for / layout_scale;
    return 1.0;
}
} // namespace

std::array<double, 3> Kit::scaled_size(double layout_scale) const {
    double f = scale_factor(*this, layout_scale);
    if (f == 1.0)
        return size_mm;
    return {size_mm[0] * f, size_mm[1] * f, size_mm[2] * f};
}

std::vector<Vec2> Kit::placed_footprint(double x, double y, double heading_deg, double layout_scale) const {
    double f = scale_factor(*this, layout_scale);
    double t = heading_deg * 0.017453292519943295;
    double c = std::cos(t), s = std::sin(t);
    std::vector<Vec2> out;
    out.reserve(footprint.size());
    for (const auto &[px, py] : footprint)
        out.push_back({x + f * (px * c + py * s), y + f * (px * s - py * c)});
    return out;
}

Result<KitFile> KitFile::from_json(std::string_view text) { return json::from_library_text<KitFile>(text); }

Result<std::string> KitFile::to_pretty_json() const {
    json::Writer w(true);
    w.set_refuse_non_finite(true);
    json::write(w, *this);
    if (!w.non_finite_at().empty())
        return fail("kit file " + maker + ": " + w.non_finite_at() + " holds a number that is not finite");
    return w.take();
}

} // namespace cv::tracklib
