#include "cv/tracklib/part_def.hpp"

#include "cv/json/record.hpp"

namespace cv::json {

template <>
struct EnumNames<tracklib::PartKind> {
    static constexpr std::array<std::string_view, 11> names{
        "track",       "buffer",    "flex",      "turnout",        "crossing", "single_slip",
        "double_slip", "crossover", "turntable", "transfer_table", "other"};
};
template <>
struct EnumNames<tracklib::SlipDrive> {
    static constexpr std::array<std::string_view, 2> names{"single", "double"};
};
template <>
struct EnumNames<tracklib::Trailing> {
    static constexpr std::array<std::string_view, 3> names{"switch_over", "short", "merge"};
};

template <>
struct Record<tracklib::PointDef> {
    using T = tracklib::PointDef;
    static constexpr std::string_view name = "PointDef";
    static constexpr auto fields = std::make_tuple(req("x", &T::x), req("y", &T::y),
                                                   req("heading", &T::heading),
                                                   req("connect", &T::connect));
};

// The segment bodies: their names give "struct variant Seg::Straight with 1
// element" and the like.
template <>
struct Record<tracklib::SegStraight> {
    using T = tracklib::SegStraight;
    static constexpr std::string_view name = "variant Seg::Straight";
    static constexpr auto fields = std::make_tuple(req("len", &T::len));
};
template <>
struct Record<tracklib::SegArc> {
    using T = tracklib::SegArc;
    static constexpr std::string_view name = "variant Seg::Arc";
    static constexpr auto fields =
        std::make_tuple(req("radius", &T::radius), req("sweep_deg", &T::sweep_deg));
};

template <class T>
struct Codec<tracklib::Indirect<T>> {
    static std::string expected() { return Codec<T>::expected(); }
    static Status read(Value &v, tracklib::Indirect<T> &out, const ReadCtx &ctx) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        return Codec<T>::read(v, out.emplace(), ctx);
    }
    static void write(Writer &w, const tracklib::Indirect<T> &o) {
        if (o)
            Codec<T>::write(w, *o);
        else
            w.null();
    }
};

template <>
struct Record<tracklib::Road> {
    using T = tracklib::Road;
    static constexpr std::string_view name = "Road";
    static constexpr auto fields =
        std::make_tuple(req("name", &T::name), req("a", &T::a), req("b", &T::b),
                        req("segs", &T::segs), opt("start_heading", &T::start_heading, Omit::Absent));
};

template <>
struct Record<tracklib::PositionDef> {
    using T = tracklib::PositionDef;
    static constexpr std::string_view name = "PositionDef";
    static constexpr auto fields = std::make_tuple(req("name", &T::name), req("roads", &T::roads));
};

template <>
struct Record<tracklib::SubPart> {
    using T = tracklib::SubPart;
    static constexpr std::string_view name = "SubPart";
    static constexpr auto fields = std::make_tuple(
        req("name", &T::name), opt("part", &T::part, Omit::Absent), opt("def", &T::def, Omit::Absent),
        opt("x", &T::x), opt("y", &T::y), opt("heading", &T::heading));
};

template <>
struct Record<tracklib::PartDef> {
    using T = tracklib::PartDef;
    static constexpr std::string_view name = "PartDef";
    static constexpr auto fields = std::make_tuple(
        req("kind", &T::kind), opt("points", &T::points), opt("roads", &T::roads),
        opt("positions", &T::positions, Omit::Empty), opt("transition", &T::transition, Omit::Empty),
        opt("max_len_mm", &T::max_len_mm, Omit::Absent), opt("extent", &T::extent, Omit::Empty),
        opt("bridges", &T::bridges, Omit::Empty),
        opt("bridge_width_mm", &T::bridge_width_mm, Omit::Absent),
        opt("drive", &T::drive, Omit::Absent), opt("compose", &T::compose, Omit::Empty),
        opt("trailing", &T::trailing, Omit::Absent), opt("switch_ms", &T::switch_ms, Omit::Absent));
};

} // namespace cv::json

CV_JSON_DEFINE_CODEC(cv::tracklib::PartKind);
CV_JSON_DEFINE_CODEC(cv::tracklib::SlipDrive);
CV_JSON_DEFINE_CODEC(cv::tracklib::Trailing);
CV_JSON_DEFINE_RECORD(cv::tracklib::PointDef);
CV_JSON_DEFINE_RECORD(cv::tracklib::SegStraight);
CV_JSON_DEFINE_RECORD(cv::tracklib::SegArc);
CV_JSON_DEFINE_RECORD(cv::tracklib::Road);
CV_JSON_DEFINE_RECORD(cv::tracklib::PositionDef);
CV_JSON_DEFINE_RECORD(cv::tracklib::SubPart);
CV_JSON_DEFINE_RECORD(cv::tracklib::PartDef);

namespace cv::json {

namespace {

constexpr std::array<std::string_view, 2> kSegNames{"straight", "arc"};

template <class Body>
Status read_body(Value &body, tracklib::Seg &out, const ReadCtx &ctx) {
    Body b{};
    if (body.is_object()) {
        CV_TRY(RecordCodec<Body>::read_object(body, b, ctx));
    } else if (body.is_array() && ctx.text_route()) {
        // Only a library file's own text may write a body by position; a
        // filled-in template must name its fields.
        CV_TRY(RecordCodec<Body>::read_array(body, b, ctx));
    } else {
        std::string found = body.is_array() ? "sequence" : describe(body);
        std::string expected = body.is_array() ? "struct variant" : RecordCodec<Body>::expected();
        return ctx.error(body, invalid_type(found, expected));
    }
    out = std::move(b);
    return {};
}

} // namespace

Status Codec<tracklib::Seg>::read(Value &v, tracklib::Seg &out, const ReadCtx &ctx) {
    auto variant_of = [&](const Value &at, std::string_view name) -> Result<std::size_t> {
        for (std::size_t i = 0; i < kSegNames.size(); ++i)
            if (kSegNames[i] == name)
                return i;
        return ctx.error(at, unknown_variant(name, kSegNames));
    };
    if (v.is_string()) {
        CV_TRY(variant_of(v, v.as_string()));
        return ctx.error(v, invalid_type("unit variant", "struct variant"));
    }
    if (!v.is_object()) {
        if (ctx.text_route())
            return ctx.error(v, "expected value");
        return ctx.error(v, invalid_type(describe(v), "string or map"));
    }
    Object &o = v.as_object();
    if (o.empty())
        return ctx.error(v, invalid_value("map", "map with a single key"));
    // The first member is read whole before a second one is refused, as a
    // reader going through the text meets them.
    CV_ASSIGN_OR_RETURN(std::size_t idx, variant_of(o[0].value, o[0].key));
    if (idx == 0)
        CV_TRY(read_body<tracklib::SegStraight>(o[0].value, out, ctx));
    else
        CV_TRY(read_body<tracklib::SegArc>(o[0].value, out, ctx));
    if (o.size() > 1)
        return ctx.error(o[1].value, invalid_value("map", "map with a single key"));
    return {};
}

void Codec<tracklib::Seg>::write(Writer &w, const tracklib::Seg &s) {
    w.begin_object();
    std::visit(
        [&](const auto &body) {
            using B = std::remove_cvref_t<decltype(body)>;
            w.key(std::is_same_v<B, tracklib::SegStraight> ? "straight" : "arc");
            RecordCodec<B>::write(w, body);
        },
        s);
    w.end_object();
}

} // namespace cv::json

namespace cv::tracklib {

Result<PartDef> part_def_from_value(json::Value v) { return json::read<PartDef>(std::move(v)); }

} // namespace cv::tracklib
