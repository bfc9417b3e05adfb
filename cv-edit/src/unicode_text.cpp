/*
 * Classifies characters through ICU and reads typed counts strictly, answering nullopt for
 * anything that is not wholly a number in range.
 */
#include "unicode_text.hpp"

#include <algorithm>
#include <charconv>

#include <unicode/uchar.h>

namespace cv::edit::uni {

bool is_alnum(char32_t c) { return u_isalnum(static_cast<UChar32>(c)); }

std::optional<std::uint32_t> parse_count(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Digits alone can still overflow: 4294967296 passes the test above and is refused here.
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace cv::edit::uni
