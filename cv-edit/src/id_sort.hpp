#pragma once
// Sorting many ids: a strand or a route of thousands of edges is sorted
// before it becomes a set, and ids sharing a long prefix ("e12_34") make
// each comparison a call into memcmp. Each id's first eight bytes are read
// once into a number whose order is theirs; only ids alike in those bytes
// compare the rest. The order is that of std::string_view's `<`.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cv::edit::detail {

inline void sort_ids(std::vector<std::string_view> &ids) {
    struct Keyed {
        std::uint64_t head; // the first eight bytes, big-endian, zeros past the end
        std::string_view id;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(ids.size());
    for (std::string_view id : ids) {
        std::uint64_t h = 0;
        for (std::size_t i = 0; i < 8; ++i)
            h = h << 8 | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
        keyed.push_back({h, id});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.head != b.head)
            return a.head < b.head;
        // Equal heads: an id of at most eight bytes is a prefix of the other
        // (the other holds zeros where it ends), so the shorter comes first.
        if (a.id.size() <= 8 || b.id.size() <= 8)
            return a.id.size() < b.id.size();
        return a.id.substr(8) < b.id.substr(8);
    });
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = keyed[i].id;
}

} // namespace cv::edit::detail
