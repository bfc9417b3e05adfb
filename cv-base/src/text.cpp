#include "cv/base/text.hpp"

#include <unicode/uchar.h>

#include "cv/base/utf8.hpp"

namespace cv {

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim_unicode(std::string_view s) {
    while (!s.empty()) {
        const utf8::Decoded d = utf8::decode(s, 0);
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

} // namespace cv
