/*
 * Both functions step through text with cv-base's decoder, taking a length of 0 to mean bytes that
 * form no character. The scan reports that offset; the trim stops there and keeps the bytes.
 */
#include "utf8.hpp"

#include "cv/base/utf8.hpp"

namespace cv::i18n {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::size_t first_invalid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode(s, i);
        if (d.length == 0)
            return i;
        i += d.length;
    }
    return std::string_view::npos;
}

std::string_view trim_unicode(std::string_view s) {
    for (;;) {
        if (s.empty())
            return s;
        const utf8::Decoded d = utf8::decode(s, 0);
        if (d.length == 0 || !is_white_space(d.code_point))
            break;
        s.remove_prefix(d.length);
    }
    while (!s.empty()) {
        // The last character starts at the last byte that is not a continuation byte.
        std::size_t start = s.size() - 1;
        // Steps back over at most three continuation bytes, as a UTF-8 character has at most four
        // bytes.
        while (start > 0 && s.size() - start < 4 &&
               (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        const utf8::Decoded d = utf8::decode(s, start);
        // The character must end exactly where s ends: in "a\x80" the step back reaches 'a', whose
        // length 1 is not 2, so the stray byte stays.
        if (d.length != s.size() - start || !is_white_space(d.code_point))
            break;
        s.remove_suffix(d.length);
    }
    return s;
}

} // namespace cv::i18n
