#include "cv/base/terminal_text.hpp"

#include <fmt/format.h>

#include "cv/base/utf8.hpp"

namespace cv {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Characters that print nothing yet change what the rest of the line looks
// like: the bidirectional embeddings, overrides and isolates (a name can
// show its text reversed), the line and paragraph separators, the
// zero-width space and the byte-order mark.
bool is_invisible_format(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
           c == 0x2029 || c == 0x200B || c == 0xFEFF;
}

} // namespace

std::string terminal_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode(s, i);
        const std::size_t n = d.length > 0 ? d.length : 1;
        if (d.length == 0 || (!is_control(d.code_point) && !is_invisible_format(d.code_point))) {
            out.append(s, i, n);
        } else if (d.code_point == '\n') {
            out += "\\n";
        } else if (d.code_point == '\r') {
            out += "\\r";
        } else if (d.code_point == '\t') {
            out += "\\t";
        } else {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(d.code_point));
        }
        i += n;
    }
    return out;
}

} // namespace cv
