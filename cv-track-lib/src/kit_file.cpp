/*
 * Reads and writes kit files as JSON and fits a kit's size and outline to the layout's scale.
 * from_json and to_pretty_json use the same field tables, so a key changed there changes both
 * directions. Size and footprint take their factor from one helper and therefore stay in step.
 * Writing refuses numbers that are not finite, because JSON has no form for them.
 */
#include "cv/tracklib/kit_file.hpp"

#include <cmath>

#include <fmt/format.h>

#include "cv/json/record.hpp"

namespace cv::json {

template <> struct Record<tracklib::Animated> {
    using S = tracklib::Animated;
    static constexpr std::string_view name = "Animated";
    static constexpr std::tuple fields{
        req("node", &S::node),
        req("axis", &S::axis),
        req("angles", &S::angles),
    };
};

template <> struct Record<tracklib::Lamp> {
    using S = tracklib::Lamp;
    static constexpr std::string_view name = "Lamp";
    static constexpr std::tuple fields{
        req("node", &S::node),
        req("material", &S::material),
        req("colour", &S::colour),
        req("lamp", &S::lamp),
    };
};

// Optional keys let a sparse entry load: part number, name, size and footprint are the least a kit
// must give.
template <> struct Record<tracklib::Kit> {
    using S = tracklib::Kit;
    static constexpr std::string_view name = "Kit";
    static constexpr std::tuple fields{
        req("part_no", &S::part_no),
        req("name", &S::name),
        opt("name_en", &S::name_en, Omit::Empty),
        opt("category", &S::category, Omit::Empty),
        req("size_mm", &S::size_mm),
        req("footprint", &S::footprint),
        opt("style", &S::style, Omit::Empty),
        opt("radius_mm", &S::radius_mm, Omit::Absent),
        opt("model", &S::model, Omit::Absent),
        opt("note", &S::note, Omit::Empty),
        opt("url", &S::url, Omit::Empty),
        opt("animation", &S::animation, Omit::Empty),
        opt("lamps", &S::lamps, Omit::Empty),
        opt("made_from", &S::made_from, Omit::Absent),
        opt("made_to", &S::made_to, Omit::Absent),
        opt("successor", &S::successor, Omit::Empty),
        opt("made_for", &S::made_for, Omit::Absent),
    };
};

template <> struct Record<tracklib::KitFile> {
    using S = tracklib::KitFile;
    static constexpr std::string_view name = "KitFile";
    static constexpr std::tuple fields{
        req("maker", &S::maker),
        req("scale", &S::scale),
        req("kits", &S::kits),
    };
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
    // A kit made for 87 on a layout of 160 gets 87 / 160 = 0.54375 and shrinks. Zero, negative or
    // NaN on either side fails the test and leaves the size alone.
    if (kit.made_for && *kit.made_for > 0 && layout_scale > 0)
        return *kit.made_for / layout_scale;
    return 1.0;
}
} // namespace

std::array<double, 3> Kit::scaled_size(double layout_scale) const {
    double f = scale_factor(*this, layout_scale);
    // An exact comparison is enough: it merely saves multiplying by 1.
    if (f == 1.0)
        return size_mm;
    return {size_mm[0] * f, size_mm[1] * f, size_mm[2] * f};
}

// Scales the outline, mirrors its y axis, turns it by the heading and moves it to (x, y). With
// factor 1 at the origin, the point (10, 5) lands at (10, -5) for heading 0 and at (5, 10) for
// heading 90. The mirroring reverses the winding of the outline, which matters to code that relies
// on point order.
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
    // An optional number that is not finite would be written as null and
    // read back as absent: the kit would silently lose its scale.
    for (const Kit &k : kits)
        if (k.made_for && !std::isfinite(*k.made_for))
            return fail(fmt::format("kit file {}: kit {} is made for scale {}, which is not a finite "
                                    "number",
                                    maker, k.part_no, *k.made_for));
    // The loop above comes first because it can name the kit; the writer then catches non-finite
    // numbers in the remaining fields.
    json::Writer w(true);
    // Must be set before writing starts. The failure shows afterwards as a non-empty place, which
    // is tested before the text is handed out.
    w.set_refuse_non_finite(true);
    json::write(w, *this);
    if (!w.non_finite_at().empty())
        return fail("kit file " + maker + ": " + w.non_finite_at() + " holds a number that is not finite");
    return w.take();
}

} // namespace cv::tracklib
