#include "utf8.hpp"

#include <cstdint>

namespace cv::i18n {
namespace {

// The code point starting at `i` and its length in bytes; length 0 when the
// bytes there are ill-formed.
struct Decoded {
    char32_t cp = 0;
    std::size_t len = 0;
};

Decoded decode(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t len;
    char32_t cp, min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {};
    }
    if (i + len > s.size())
        return {};
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, len};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::size_t first_invalid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decode(s, i);
        if (d.len == 0)
            return i;
        i += d.len;
    }
    return std::string_view::npos;
}

std::string_view trim_unicode(std::string_view s) {
    for (;;) {
        if (s.empty())
            return s;
        Decoded d = decode(s, 0);
        if (d.len == 0 || !is_white_space(d.cp))
            break;
        s.remove_prefix(d.len);
    }
    while (!s.empty()) {
        // The last character starts at the last byte that is not a continuation byte.
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 &&
               (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        Decoded d = decode(s, start);
        if (d.len != s.size() - start || !is_white_space(d.cp))
            break;
        s.remove_suffix(d.len);
    }
    return s;
}

} // namespace cv::i18n
