/*
 * Maps a character to a JSON string holding just that character; reading reports a value that is
 * not a string differently from an unsuitable string, and leaves the output untouched in both
 * cases.
 */
#include "cv/json/codec.hpp"

#include "cv/base/utf8.hpp"

namespace cv::json {

namespace {
// The code point of a string holding exactly one UTF-8 character, or -1.
long single_code_point(std::string_view s) {
    if (s.empty())
        return -1;
    auto d = utf8::decode(s, 0);
    // For "ab" the first character covers 1 byte of 2, so the string is refused.
    if (d.length != s.size())
        return -1;
    return static_cast<long>(d.code_point);
}
} // namespace

Status Codec<char32_t>::read(const Value &v, char32_t &out, const ReadCtx &ctx) {
    if (!v.is_string())
        return ctx.error(v, invalid_type(describe(v), "a character"));
    long cp = single_code_point(v.as_string());
    if (cp < 0)
        return ctx.error(v, invalid_value(describe(v), "a character"));
    out = static_cast<char32_t>(cp);
    return {};
}

void Codec<char32_t>::write(Writer &w, char32_t c) {
    std::string s;
    utf8::append(s, c);
    w.string(s);
}

} // namespace cv::json
