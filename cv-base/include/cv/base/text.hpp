#pragma once
// Small text helpers shared by the libraries.

#include <cstddef>
#include <string>
#include <string_view>

namespace cv {

// `s` without leading and trailing ASCII white space (space, \t, \n, \r, \f, \v).
inline std::string_view trim_ascii(std::string_view s) {
    auto ws = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && ws(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ws(s.back()))
        s.remove_suffix(1);
    return s;
}

// Whether `c` has Unicode's White_Space property (ICU's table): the ASCII
// white space, U+0085, no-break spaces, the typographic spaces and the line
// and paragraph separators.
bool is_white_space(char32_t c);

// `s` without leading and trailing Unicode white space. Bytes that start no
// UTF-8 character are no white space: trimming stops at them.
std::string_view trim_unicode(std::string_view s);

// The characters a name or text taken from outside (a file, another
// process) is shown with: enough for any real one, few enough that a
// label of a damaged file's 400 MB name costs nothing to draw or send.
inline constexpr std::size_t kShownChars = 300;

// `s` as it can be shown: each byte that starts no UTF-8 character
// replaced by U+FFFD, and past `max_chars` characters cut, "…" (U+2026)
// standing for the rest. Only the shown part is read, whatever the length.
std::string shown_text(std::string_view s, std::size_t max_chars = kShownChars);

// Lower case for ASCII and the Latin-1 capitals À to Þ (but not ×) in UTF-8;
// every other character stays as it is.
inline std::string lower_latin1(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            out += static_cast<char>(c);
            out += static_cast<char>(d >= 0x80 && d <= 0x9E && d != 0x97 ? d + 0x20 : d);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace cv
