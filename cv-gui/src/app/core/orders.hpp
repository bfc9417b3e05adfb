#pragma once
// The orders the editor's lists are sorted in, and the ids of new records.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace cv::tracklib {
struct Kit;
}

namespace cv::gui {

// A name cut into runs of digits (their value, saturated at the largest
// 64-bit number) and runs of other characters (lower case). Keys compare
// chunk by chunk, numbers before texts; a key that runs out first comes
// first. So "B2" < "B10", "W" < "W1" and "b1" == "B1".
struct NaturalChunk {
    std::uint64_t number = 0;
    std::string text;
    auto operator<=>(const NaturalChunk &) const = default;
};
using NaturalKey = std::vector<NaturalChunk>;
NaturalKey natural_key(std::string_view name);
bool natural_less(std::string_view a, std::string_view b);

// Kits by category (stations, platforms, goods sheds, houses, industry,
// details, figures, road vehicles, then the rest), then by name.
int kit_category_rank(std::string_view category);
bool kit_less(const tracklib::Kit &a, const tracklib::Kit &b);

// End plates by name: shorter names first, then bytewise.
bool plate_name_less(std::string_view a, std::string_view b);

// The first of prefix1, prefix2, … that no record has as its id.
template <class Records> std::string unique_id(std::string_view prefix, const Records &records) {
    std::unordered_set<std::string_view> taken;
    for (const auto &r : records)
        taken.insert(r.id);
    for (std::uint64_t n = 1;; ++n) {
        std::string id = fmt::format("{}{}", prefix, n);
        if (!taken.contains(id))
            return id;
    }
}

} // namespace cv::gui
