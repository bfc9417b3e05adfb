#include "cv/json/codec.hpp"

namespace cv::json {

namespace {
// The code point of a string holding exactly one UTF-8 character, or -1.
long single_code_point(const std::string &s) {
    if (s.empty())
        return -1;
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    size_t n = b(0) < 0x80 ? 1 : b(0) < 0xE0 ? 2 : b(0) < 0xF0 ? 3 : 4;
    if (s.size() != n)
        return -1;
    if (n == 1)
        return b(0);
    long cp = b(0) & (0x3F >> (n - 1));
    for (size_t i = 1; i < n; ++i)
        cp = (cp << 6) | (b(i) & 0x3F);
    return cp;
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
    auto cp = static_cast<unsigned>(c);
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    w.string(s);
}

} // namespace cv::json
