#pragma once
// Escaping text from files and clients for XML and HTML output, so that no
// name can end an element or start one. Characters XML 1.0 forbids (C0
// controls other than tab, line feed and carriage return, U+FFFE, U+FFFF)
// and bytes that are not UTF-8 become U+FFFD, so the document stays
// readable whatever a file held.

#include <string>
#include <string_view>

namespace cv {

// `s` with "&", "<", ">" and '"' as entities: fit for character data and
// for a double-quoted attribute value alike.
std::string escape_xml(std::string_view s);

// `s` as character data only: "&", "<" and ">" as entities, quotes kept.
std::string escape_xml_text(std::string_view s);

} // namespace cv
