/*
 * Sorting rules for names, kits and end plates. Natural order builds a key for each name and
 * compares the keys; the others compare directly.
 */
#include "app/core/orders.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "cv/tracklib/kit_file.hpp"

namespace cv::gui {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Changes ASCII letters only; bytes of other characters pass through as they are.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

NaturalKey natural_key(std::string_view name) {
    NaturalKey key;
    std::size_t i = 0;
    while (i < name.size()) {
        NaturalChunk chunk;
        // Each pass consumes at least one character, so the loop ends; an empty name gives an
        // empty key. Leading zeros vanish in the value: "07" equals "7".
        if (is_digit(name[i])) {
            constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
            for (; i < name.size() && is_digit(name[i]); ++i) {
                const auto digit = static_cast<std::uint64_t>(name[i] - '0');
                // Tests before multiplying, so the number cannot wrap; once at the top it stays
                // there.
                chunk.number = chunk.number > (top - digit) / 10 ? top : chunk.number * 10 + digit;
            }
        } else {
            for (; i < name.size() && !is_digit(name[i]); ++i)
                chunk.text.push_back(lower(name[i]));
        }
        key.push_back(std::move(chunk));
    }
    return key;
}

bool natural_less(std::string_view a, std::string_view b) {
    return natural_key(a) < natural_key(b);
}

int kit_category_rank(std::string_view category) {
    constexpr std::array<std::string_view, 8> order{
        "station", "platform", "goods_shed", "house", "industry", "detail", "figure", "road_vehicle",
    };
    const auto at = std::find(order.begin(), order.end(), category);
    // An unlisted category gets the end position, 8, and so sorts last.
    return static_cast<int>(at - order.begin());
}

bool kit_less(const tracklib::Kit &a, const tracklib::Kit &b) {
    const int ra = kit_category_rank(a.category), rb = kit_category_rank(b.category);
    if (ra != rb)
        return ra < rb;
    return a.name < b.name;
}

bool plate_name_less(std::string_view a, std::string_view b) {
    // Length decides first: "Z" comes before "AA", and "9" before "10".
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace cv::gui
