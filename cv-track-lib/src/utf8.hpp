#pragma once
// UTF-8 decoding for names and file texts of the library (private).

#include <cstddef>
#include <string_view>
#include <utility>

namespace cv::tracklib::utf8 {

// The code point that starts at s[i] and its length in bytes; length 0
// for a byte that does not start a valid sequence (overlong forms,
// surrogates and values past U+10FFFF included).
inline std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return {c, 1};
    const std::size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return {0, 0};
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t >> 6) != 0x2)
            return {0, 0};
        cp = (cp << 6) | (t & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0, 0};
    return {cp, n};
}

inline bool valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto [cp, n] = decode(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace cv::tracklib::utf8
