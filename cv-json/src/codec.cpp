#include "cv/json/codec.hpp"

#include "utf8.hpp"

namespace cv::json {

namespace {
// The code point of a string holding exactly one UTF-8 character, or -1.
long single_code_point(const std::string &s) {
    if (s.size() == 1)
        return static_cast<unsigned char>(s[0]) < 0x80 ? static_cast<unsigned char>(s[0]) : -1;
    unsigned cp = 0;
    if (s.empty() || detail::utf8_sequence(s, 0, &cp) != s.size())
        return -1;
    return static_cast<long>(cp);
}
} // namespace

Status Codec<char32_t>::read(Value &v, char32_t &out, const ReadCtx &ctx) {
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
    detail::append_utf8(s, static_cast<unsigned>(c));
    w.string(s);
}

} // namespace cv::json
