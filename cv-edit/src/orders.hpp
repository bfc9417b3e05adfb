#pragma once
// The orders of the lists an edit reports and the editing operations sort:
// numbers in the IEEE 754 total order (−0 before +0, a NaN never stops a
// sort: positive NaNs after every number), texts by their UTF-8 bytes or
// after the full Unicode lower-case mapping. Sorts are stable.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace cv::edit::order {

// a before b in the IEEE 754 totalOrder.
inline bool total_less(double a, double b) {
    auto key = [](double d) {
        auto i = std::bit_cast<std::int64_t>(d);
        // Negative values order backwards: flip every bit but the sign.
        return i < 0 ? i ^ INT64_MAX : i;
    };
    return key(a) < key(b);
}

// By bytes; a proper prefix first.
inline bool bytes_less(std::string_view a, std::string_view b) { return a < b; }

// After the full Unicode lower-casing of both, by bytes.
bool lowered_less(std::string_view a, std::string_view b);

// Sorts stably by a key of the record; keys compare with `less`.
template <class It, class Key, class Less>
void stable_sort_by(It first, It last, Key key, Less less) {
    std::stable_sort(first, last, [&](const auto &x, const auto &y) { return less(key(x), key(y)); });
}

} // namespace cv::edit::order
