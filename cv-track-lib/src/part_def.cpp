#include "cv/tracklib/part_def.hpp"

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
