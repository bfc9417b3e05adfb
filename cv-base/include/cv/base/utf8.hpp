#pragma once
// The one strict UTF-8 decoder of the project: overlong forms, surrogates
// (U+D800 to U+DFFF) and values past U+10FFFF are not UTF-8, whichever
// reader, writer or name meets them.

#include <cstddef>
#include <string>
#include <string_view>

namespace cv::utf8 {

struct Decoded {
    char32_t code_point = 0;
    // Bytes of the sequence; 0 when the byte at the position starts none.
    std::size_t length = 0;
};

// The character that starts at `s[i]` (`i` < `s.size()`).
constexpr Decoded decode(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return {c, 1};
    std::size_t n = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return {};
    }
    if (n > s.size() - i)
        return {};
    for (std::size_t k = 1; k < n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80)
            return {};
        cp = (cp << 6) | (t & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, n};
}

// The start of the character that holds byte `i`: `i` moved back over
// continuation bytes, `s.size()` when `i` is past the end. A cut there
// leaves every character whole.
constexpr std::size_t char_start(std::string_view s, std::size_t i) {
    if (i >= s.size())
        return s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

// The character that ends just before `s[end]` (0 < `end` <= `s.size()`);
// length 0 when the bytes there end none.
constexpr Decoded decode_before(std::string_view s, std::size_t end) {
    const std::size_t start = char_start(s, end - 1);
    const Decoded d = decode(s, start);
    if (d.length != end - start)
        return {};
    return d;
}

// Whether all of `s` is UTF-8.
bool valid(std::string_view s);

// The offset of the first byte that starts no character, or npos.
std::size_t first_invalid(std::string_view s);

// Appends the encoding of `cp` (at most U+10FFFF).
void append(std::string &out, char32_t cp);

// `s` with every byte that starts no character replaced by U+FFFD, so that
// a name taken from outside (a file or folder name) is always text.
std::string replace_invalid(std::string_view s);

} // namespace cv::utf8
