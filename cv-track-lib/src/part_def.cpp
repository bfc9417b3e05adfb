/*
 * Defines how part definitions are read from and written to JSON. Enum tables and field tables
 * describe the plain types, while optional nested values and track segments have codecs with code
 * of their own. A segment is an object with a single key that selects the variant, and read and
 * write have to agree on those keys. part_def_from_value is the entry point for a whole
 * definition; it settles the form of the data and leaves geometric sense to check_part.
 */
#include "cv/tracklib/part_def.hpp"

#include "cv/json/record.hpp"
#include "cv/layout/file/codecs.hpp"

namespace cv::json {

// These strings are the file format itself: changing one changes which files can be read.
template <> struct EnumNames<tracklib::PartKind> {
    static constexpr EnumName<tracklib::PartKind> names[]{
        {tracklib::PartKind::Track, "track"},
        {tracklib::PartKind::Buffer, "buffer"},
        {tracklib::PartKind::Flex, "flex"},
        {tracklib::PartKind::Turnout, "turnout"},
        {tracklib::PartKind::Crossing, "crossing"},
        {tracklib::PartKind::SingleSlip, "single_slip"},
        {tracklib::PartKind::DoubleSlip, "double_slip"},
        {tracklib::PartKind::Crossover, "crossover"},
        {tracklib::PartKind::Turntable, "turntable"},
        {tracklib::PartKind::TransferTable, "transfer_table"},
        {tracklib::PartKind::Other, "other"},
    };
};
template <> struct EnumNames<tracklib::SlipDrive> {
    static constexpr EnumName<tracklib::SlipDrive> names[]{
        {tracklib::SlipDrive::Single, "single"},
        {tracklib::SlipDrive::Double, "double"},
    };
};

template <> struct Record<tracklib::PointDef> {
    using S = tracklib::PointDef;
    static constexpr std::string_view name = "PointDef";
    static constexpr std::tuple fields{
        req("x", &S::x),
        req("y", &S::y),
        req("heading", &S::heading),
        req("connect", &S::connect),
    };
};

// The segment bodies: their names give "struct variant Seg::Straight with 1
// element" and the like.
template <> struct Record<tracklib::SegStraight> {
    using S = tracklib::SegStraight;
    static constexpr std::string_view name = "variant Seg::Straight";
    static constexpr std::tuple fields{
        req("len", &S::len),
    };
};
template <> struct Record<tracklib::SegArc> {
    using S = tracklib::SegArc;
    static constexpr std::string_view name = "variant Seg::Arc";
    static constexpr std::tuple fields{
        req("radius", &S::radius),
        req("sweep_deg", &S::sweep_deg),
    };
};

// Stores an optional nested value, with null standing for an empty one. The expected text is that
// of T, so messages speak of the held type and not of the wrapper.
template <class T>
struct Codec<tracklib::Indirect<T>> {
    static std::string expected() { return Codec<T>::expected(); }
    static Status read(const Value &v, tracklib::Indirect<T> &out, const ReadCtx &ctx) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        // The value is created first and filled in place, so after a failed read out may hold a
        // partly filled T. Look at the Status before using it.
        return Codec<T>::read(v, out.emplace(), ctx);
    }
    // Null is what read turns back into an empty value, so emptiness survives a round trip.
    static void write(Writer &w, const tracklib::Indirect<T> &o) {
        if (o)
            Codec<T>::write(w, *o);
        else
            w.null();
    }
};

// The indices a and b are taken as they come; whether they name existing points is tested in
// check_path, which needs the whole definition.
template <> struct Record<tracklib::Road> {
    using S = tracklib::Road;
    static constexpr std::string_view name = "Road";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("a", &S::a),
        req("b", &S::b),
        req("segs", &S::segs),
        opt("start_heading", &S::start_heading, Omit::Absent),
    };
};

template <> struct Record<tracklib::PositionDef> {
    using S = tracklib::PositionDef;
    static constexpr std::string_view name = "PositionDef";
    static constexpr std::tuple fields{
        req("name", &S::name),
        req("roads", &S::roads),
    };
};

template <> struct Record<tracklib::SubPart> {
    using S = tracklib::SubPart;
    static constexpr std::string_view name = "SubPart";
    static constexpr std::tuple fields{
        req("name", &S::name),
        opt("part", &S::part, Omit::Absent),
        opt("def", &S::def, Omit::Absent),
        opt("x", &S::x),
        opt("y", &S::y),
        opt("heading", &S::heading),
    };
};

// Only kind is listed with req. What a particular kind needs beyond that, such as the drive of a
// double slip, is enforced by check_part.
template <> struct Record<tracklib::PartDef> {
    using S = tracklib::PartDef;
    static constexpr std::string_view name = "PartDef";
    static constexpr std::tuple fields{
        req("kind", &S::kind),
        opt("points", &S::points),
        opt("roads", &S::roads),
        opt("positions", &S::positions, Omit::Empty),
        opt("transition", &S::transition, Omit::Empty),
        opt("max_len_mm", &S::max_len_mm, Omit::Absent),
        opt("extent", &S::extent, Omit::Empty),
        opt("bridges", &S::bridges, Omit::Empty),
        opt("bridge_width_mm", &S::bridge_width_mm, Omit::Absent),
        opt("drive", &S::drive, Omit::Absent),
        opt("compose", &S::compose, Omit::Empty),
        opt("trailing", &S::trailing, Omit::Absent),
        opt("switch_ms", &S::switch_ms, Omit::Absent),
    };
};

} // namespace cv::json

// These stand after the tables because an explicit specialization has to be declared before its
// first use.
CV_JSON_DEFINE_ENUM(cv::tracklib::PartKind);
CV_JSON_DEFINE_ENUM(cv::tracklib::SlipDrive);
CV_JSON_DEFINE_RECORD(cv::tracklib::PointDef);
CV_JSON_DEFINE_RECORD(cv::tracklib::SegStraight);
CV_JSON_DEFINE_RECORD(cv::tracklib::SegArc);
CV_JSON_DEFINE_RECORD(cv::tracklib::Road);
CV_JSON_DEFINE_RECORD(cv::tracklib::PositionDef);
CV_JSON_DEFINE_RECORD(cv::tracklib::SubPart);
CV_JSON_DEFINE_RECORD(cv::tracklib::PartDef);

namespace cv::json {

namespace {

// The order matters: the reader takes index 0 as a straight and the other index as an arc. The
// writer spells the same two names itself, so a change here must be made there too.
constexpr std::array<std::string_view, 2> kSegNames{"straight", "arc"};

template <class Body>
Status read_body(const Value &body, tracklib::Seg &out, const ReadCtx &ctx) {
    // Filled apart from out, so a body that fails to read leaves the caller's segment as it was.
    Body b{};
    if (body.is_object()) {
        CV_TRY(RecordCodec<Body>::read_object(body, b, ctx));
    } else if (body.is_array() && ctx.text_route()) {
        // Only a library file's own text may write a body by position; a
        // filled-in template must name its fields.
        CV_TRY(RecordCodec<Body>::read_array(body, b, ctx));
    } else {
        // An array gets here only off the text route, and is then reported as a sequence where
        // named fields are wanted.
        std::string found = body.is_array() ? "sequence" : describe(body);
        std::string expected = body.is_array() ? "struct variant" : RecordCodec<Body>::expected();
        return ctx.error(body, invalid_type(found, expected));
    }
    // Assigning the body also selects the matching alternative of the variant.
    out = std::move(b);
    return {};
}

} // namespace

// Accepts an object such as {"straight": {"len": 50}}; on the text route {"straight": [50]} works
// too. Other forms end in an error whose wording depends on what was found.
Status Codec<tracklib::Seg>::read(const Value &v, tracklib::Seg &out, const ReadCtx &ctx) {
    auto variant_of = [&](const Value &at, std::string_view name) -> Result<std::size_t> {
        for (std::size_t i = 0; i < kSegNames.size(); ++i)
            if (kSegNames[i] == name)
                return i;
        return ctx.error(at, unknown_variant(name, kSegNames));
    };
    if (v.is_string()) {
        // A bare string is refused in either case: an unknown name as an unknown variant, a known
        // one because its body is absent.
        CV_TRY(variant_of(v, v.as_string()));
        return ctx.error(v, invalid_type("unit variant", "struct variant"));
    }
    if (!v.is_object()) {
        if (ctx.text_route())
            return ctx.error(v, "expected value");
        return ctx.error(v, invalid_type(describe(v), "string or map"));
    }
    auto &&o = v.as_object();
    // Guards the access to o[0] below.
    if (o.empty())
        return ctx.error(v, invalid_value("map", "map with a single key"));
    // The first member is read whole before a second one is refused, as a
    // reader going through the text meets them.
    CV_ASSIGN_OR_RETURN(std::size_t idx, variant_of(o[0].value, o[0].key));
    if (idx == 0)
        CV_TRY(read_body<tracklib::SegStraight>(o[0].value, out, ctx));
    else
        CV_TRY(read_body<tracklib::SegArc>(o[0].value, out, ctx));
    // By now out already holds the first segment, and returning the error does not undo that.
    if (o.size() > 1)
        return ctx.error(o[1].value, invalid_value("map", "map with a single key"));
    return {};
}

void Codec<tracklib::Seg>::write(Writer &w, const tracklib::Seg &s) {
    w.begin_object();
    std::visit(
        [&](const auto &body) {
            using B = std::remove_cvref_t<decltype(body)>;
            // The visitor receives a const reference, so B must be stripped of it. Otherwise the
            // comparison would never match and straights would be written as arcs.
            w.key(std::is_same_v<B, tracklib::SegStraight> ? "straight" : "arc");
            RecordCodec<B>::write(w, body);
        },
        s);
    w.end_object();
}

} // namespace cv::json

namespace cv::tracklib {

// Does not call check_part, so a definition returned here may still have missing points or roads
// that do not close.
Result<PartDef> part_def_from_value(json::Value v) { return json::read<PartDef>(std::move(v)); }

} // namespace cv::tracklib
