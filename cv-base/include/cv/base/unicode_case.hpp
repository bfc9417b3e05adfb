#pragma once
// Case mapping of UTF-8 text by the Unicode rules (ICU), for comparisons and
// searches that ignore case.

#include <string>
#include <string_view>

namespace cv {

// The full Unicode lower-case mapping of the whole text, context included
// (a final capital sigma becomes "ς"), independent of the locale. Invalid
// UTF-8 sequences become U+FFFD.
std::string lower_unicode(std::string_view s);

} // namespace cv
