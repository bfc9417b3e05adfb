#pragma once
// The little UTF-8 handling the library needs beyond cv-base's decoder:
// the first ill-formed byte, and trimming of Unicode white space. Bytes below 0x80 never occur inside a multi-byte
// sequence, so ASCII scanning elsewhere is safe on UTF-8 text.

#include <string_view>

namespace cv::i18n {

// The byte offset of the first byte that does not begin a well-formed UTF-8
// sequence (overlong forms, surrogates and values past U+10FFFF count as
// ill-formed), or npos.
std::size_t first_invalid_utf8(std::string_view s);

// `s` without leading and trailing characters of Unicode's White_Space
// property. Ill-formed bytes are kept.
std::string_view trim_unicode(std::string_view s);

} // namespace cv::i18n
