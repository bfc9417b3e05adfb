#include "cv/base/xml_escape.hpp"

namespace cv {

namespace {

std::string escaped(std::string_view s, bool quotes) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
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
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::string escape_xml(std::string_view s) { return escaped(s, true); }

std::string escape_xml_text(std::string_view s) { return escaped(s, false); }

} // namespace cv
