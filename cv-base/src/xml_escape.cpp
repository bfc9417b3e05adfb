#include "cv/base/xml_escape.hpp"

#include "cv/base/utf8.hpp"

namespace cv {

namespace {

// XML 1.0 allows tab, line feed and carriage return of the C0 controls and
// no lone surrogates or U+FFFE and U+FFFF; one such character or byte in a
// name from a shared file would make the whole document unreadable.
bool allowed(char32_t cp) {
    if (cp < 0x20)
        return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

std::string escaped(std::string_view s, bool quotes) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const utf8::Decoded d = utf8::decode(s, i);
            if (d.length == 0 || !allowed(d.code_point)) {
                out += kReplacement;
                i += d.length == 0 ? 1 : d.length;
            } else {
                out.append(s.substr(i, d.length));
                i += d.length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += quotes ? "&quot;" : "\"";
            break;
        default:
            if (allowed(static_cast<unsigned char>(c)))
                out.push_back(c);
            else
                out += kReplacement;
        }
    }
    return out;
}

} // namespace

std::string escape_xml(std::string_view s) { return escaped(s, true); }

std::string escape_xml_text(std::string_view s) { return escaped(s, false); }

} // namespace cv
