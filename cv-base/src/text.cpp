/*
 * Trims and shortens UTF-8 text by whole characters, with ICU deciding what is white space.
 */
#include "cv/base/text.hpp"

#include <unicode/uchar.h>

#include "cv/base/utf8.hpp"

namespace cv {

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim_unicode(std::string_view s) {
    while (!s.empty()) {
        const utf8::Decoded d = utf8::decode(s, 0);
        // A byte that does not decode is not white space, so trimming stops there and keeps it.
        if (d.length == 0 || !is_white_space(d.code_point))
            break;
        s.remove_prefix(d.length);
    }
    while (!s.empty()) {
        const utf8::Decoded d = utf8::decode_before(s, s.size());
        if (d.length == 0 || !is_white_space(d.code_point))
            break;
        s.remove_suffix(d.length);
    }
    return s;
}

std::string shown_text(std::string_view s, std::size_t max_chars) {
    std::size_t end = 0;
    std::size_t chars = 0;
    // A broken byte counts as the one character that replaces it.
    while (end < s.size() && chars < max_chars) {
        const std::size_t n = utf8::decode(s, end).length;
        end += n == 0 ? 1 : n;
        ++chars;
    }
    std::string out = utf8::replace_invalid(s.substr(0, end));
    // The ellipsis comes on top of max_chars: "abcd" with 3 gives "abc" and the ellipsis, four
    // characters in all.
    if (end < s.size())
        out += "\u2026";
    return out;
}

} // namespace cv
