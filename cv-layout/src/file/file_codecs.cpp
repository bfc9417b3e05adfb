// The hand-written codecs of the layout and trains files: the forms that a
// record description cannot express.

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cv/json/errors.hpp"
#include "cv/layout/file/codecs.hpp"
#include "file/records/enums.hpp"

namespace cv::json {

Status check_magnet_code(const std::string &code) {
    // An empty code fails, and so do lower-case letters: "NNS" passes, "nns" does not.
    bool ok = !code.empty();
    for (char c : code)
        ok = ok && (c == 'N' || c == 'S');
    if (!ok)
        return fail(code + ": a magnet sequence is written with N and S");
    return {};
}

Status Codec<MagnetCode>::read(const Value &v, MagnetCode &out, const ReadCtx &ctx) {
    if (!v.is_string())
        return ctx.error(v, invalid_type(describe(v), "a string"));
    auto code = MagnetCode::from_text(v.as_string());
    // The parser's own message is passed on, tied to the value's place in the file; out changes
    // only on success.
    if (!code.ok())
        return ctx.error(v, std::move(code).error());
    out = std::move(*code);
    return {};
}

// Accepts an object with one key, the kind's name, whose value is the id string. Both fields of
// out are set only after every check has passed.
Status Codec<SectionPower>::read(const Value &v, SectionPower &out, const ReadCtx &ctx) {
    if (v.is_string()) {
        // A bare string is always an error, since the id would be missing. The name is still
        // looked up first, so that an unknown kind is reported as such.
        auto kind = enum_from_name<SectionPowerKind>(v.as_string());
        if (!kind.ok())
            return ctx.error(v, std::move(kind).error());
        return ctx.error(v, invalid_type("unit variant", "newtype variant"));
    }
    if (!v.is_object())
        return ctx.error(v, invalid_type(describe(v), "string or map"));
    auto &&o = v.as_object();
    if (o.size() != 1)
        return ctx.error(v, invalid_value("map", "map with a single key"));
    auto kind = enum_from_name<SectionPowerKind>(o[0].key);
    if (!kind.ok())
        return ctx.error(v, std::move(kind).error());
    if (!o[0].value.is_string())
        return ctx.error(o[0].value, invalid_type(describe(o[0].value), "a string"));
    out.kind = *kind;
    out.id = std::move(o[0].value.as_string());
    return {};
}

// Writes the same one-key object that read accepts, so the pair must change together.
void Codec<SectionPower>::write(Writer &w, const SectionPower &p) {
    w.begin_object();
    w.key(enum_name(p.kind));
    w.string(p.id);
    w.end_object();
}

// The locomotive's members are buffered before they are read, and a buffered
// unit variant of the one-key form may carry {} as well as null.
Status Codec<CouplerKind>::read(const Value &v, CouplerKind &out, const ReadCtx &ctx) {
    // Shared by both forms; the value passed as at decides where an unknown name is reported.
    auto set = [&](const Value &at, std::string_view name) -> Status {
        auto r = enum_from_name<CouplerKind>(name);
        if (!r.ok())
            return ctx.error(at, std::move(r).error());
        out = *r;
        return {};
    };
    if (v.is_string())
        return set(v, v.as_string());
    if (!v.is_object())
        return ctx.error(v, invalid_type(describe(v), "string or map"));
    auto &&o = v.as_object();
    if (o.size() != 1)
        return ctx.error(v, invalid_value("map", "map with a single key"));
    // The name is checked before the payload, so an unknown kind is reported ahead of a bad value
    // beside it.
    CV_TRY(set(v, o[0].key));
    const Value &unit = o[0].value;
    if (!unit.is_null() && !(unit.is_object() && unit.as_object().empty()))
        return ctx.error(unit, invalid_type(describe(unit), "unit"));
    return {};
}

// Always writes the plain string, so a kind read from the one-key form comes back in the short
// form.
void Codec<CouplerKind>::write(Writer &w, CouplerKind k) { w.string(enum_name(k)); }

} // namespace cv::json
