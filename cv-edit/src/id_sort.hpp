#pragma once
// Sorting many ids: a strand or a route of thousands of edges is sorted
// before it becomes a set, and ids sharing a long prefix ("e12_34") make
// each comparison a call into memcmp. Each id's first sixteen bytes are read
// once into two numbers whose order is theirs; only ids alike in those bytes
// compare the rest. The order is that of std::string_view's `<`.
//
// An id of at most sixteen bytes is held whole by its head: comparing it or
// making a string of it reads nothing else, which matters on a large plan,
// where each read of an edge record is a miss.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cv::edit::detail {

struct IdHead {
    std::uint64_t hi = 0; // bytes 0 to 7, big-endian, zeros past the end
    std::uint64_t lo = 0; // bytes 8 to 15
    std::uint32_t len = 0; // ids are far shorter than 4 GB

    static IdHead of(std::string_view id) {
        // Whole words are loaded where the id holds them; the bytes of a
        // partial word are shifted in one by one rather than copied to a
        // buffer and loaded, which would stall on the stores.
        const char *p = id.data();
        const std::size_t n = id.size();
        auto bytes = [p](std::size_t from, std::size_t to) {
            std::uint64_t w = 0;
            for (std::size_t i = from; i < to; ++i)
                w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (56 - 8 * (i - from));
            return w;
        };
        IdHead h;
        h.hi = n >= 8 ? word(p) : bytes(0, n);
        h.lo = n >= 16 ? word(p + 8) : n > 8 ? bytes(8, n) : 0;
        h.len = static_cast<std::uint32_t>(n);
        return h;
    }
    bool whole() const { return len <= 16; }
    // The same id, when both are whole; else the same first sixteen bytes
    // and length.
    bool same(const IdHead &o) const { return hi == o.hi && lo == o.lo && len == o.len; }
    // The id itself; for a whole head only.
    std::string text() const {
        unsigned char b[16];
        for (std::size_t i = 0; i < 8; ++i) {
            b[i] = static_cast<unsigned char>(hi >> (56 - 8 * i));
            b[8 + i] = static_cast<unsigned char>(lo >> (56 - 8 * i));
        }
        return std::string(reinterpret_cast<const char *>(b), len);
    }

  private:
    static std::uint64_t word(const char *b) {
        std::uint64_t w;
        std::memcpy(&w, b, 8);
        if constexpr (std::endian::native == std::endian::little)
            w = __builtin_bswap64(w);
        return w;
    }
};

// An id with its head, for sorting: 32 bytes.
struct HeadedId {
    IdHead head;
    const char *data = nullptr;
    static HeadedId of(std::string_view id) { return {IdHead::of(id), id.data()}; }
    std::string_view id() const { return {data, head.len}; }
    // The id as a string, copied from the head where it holds it whole.
    std::string text() const { return head.whole() ? head.text() : std::string(id()); }
};

// `a.id < b.id`.
inline bool id_before(const HeadedId &a, const HeadedId &b) {
    if (a.head.hi != b.head.hi)
        return a.head.hi < b.head.hi;
    if (a.head.lo != b.head.lo)
        return a.head.lo < b.head.lo;
    // Equal heads: an id of at most sixteen bytes is a prefix of the other
    // (the other holds zeros where it ends), so the shorter comes first.
    if (a.head.len <= 16 || b.head.len <= 16)
        return a.head.len < b.head.len;
    return a.id().substr(16) < b.id().substr(16);
}

inline bool same_id(const HeadedId &a, const HeadedId &b) {
    return a.head.same(b.head) && (a.head.whole() || a.id() == b.id());
}

// Sorts by id, equal ids in no particular order.
inline void sort_headed(std::vector<HeadedId> &ids) {
    constexpr std::size_t kRadixFrom = 256; // fewer ids: a plain sort is faster
    if (ids.size() < kRadixFrom) {
        std::sort(ids.begin(), ids.end(), id_before);
        return;
    }
    // The heads by a stable radix sort, lowest byte first, skipping the bytes
    // that all heads share (ids mostly begin alike and are short); then each
    // run of equal heads by the rest. Ids that sort as equal are the same
    // text, so the order is the one a comparison sort gives.
    auto byte_of = [](const HeadedId &k, std::size_t b) -> std::size_t {
        const std::uint64_t w = b < 8 ? k.head.lo : k.head.hi;
        return (w >> (8 * (b % 8))) & 0xff;
    };
    std::vector<std::array<std::size_t, 256>> count(16);
    for (std::array<std::size_t, 256> &c : count)
        c.fill(0);
    for (const HeadedId &k : ids)
        for (std::size_t b = 0; b < 16; ++b)
            ++count[b][byte_of(k, b)];
    std::vector<HeadedId> spare(ids.size());
    for (std::size_t b = 0; b < 16; ++b) {
        std::array<std::size_t, 256> &c = count[b];
        if (std::find(c.begin(), c.end(), ids.size()) != c.end())
            continue;
        std::size_t at = 0;
        for (std::size_t &slot : c)
            at += std::exchange(slot, at);
        for (const HeadedId &k : ids)
            spare[c[byte_of(k, b)]++] = k;
        ids.swap(spare);
    }
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t j = i + 1;
        while (j < ids.size() && ids[j].head.hi == ids[i].head.hi && ids[j].head.lo == ids[i].head.lo)
            ++j;
        if (j - i > 1)
            std::sort(ids.begin() + static_cast<std::ptrdiff_t>(i),
                      ids.begin() + static_cast<std::ptrdiff_t>(j), id_before);
        i = j;
    }
}

inline void sort_ids(std::vector<std::string_view> &ids) {
    std::vector<HeadedId> keyed;
    keyed.reserve(ids.size());
    for (std::string_view id : ids)
        keyed.push_back(HeadedId::of(id));
    sort_headed(keyed);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = keyed[i].id();
}

// The ids of a sorted list, each once, as strings: whole heads are copied
// from the head, not from the id's own memory.
inline std::vector<std::string> unique_texts(const std::vector<HeadedId> &sorted) {
    std::vector<std::string> out;
    out.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && same_id(sorted[i - 1], sorted[i]))
            continue;
        out.push_back(sorted[i].text());
    }
    return out;
}

} // namespace cv::edit::detail
