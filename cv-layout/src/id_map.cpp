#include "cv/layout/id_map.hpp"

#include <bit>

#include "cv/base/check.hpp"

namespace cv {

std::uint64_t IdMap::hash_of(std::string_view s) {
    // FNV-1a with a final mix so that both halves spread.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

std::size_t IdMap::probe(std::string_view id, std::uint64_t h) const {
    std::size_t mask = slots_.size() - 1;
    auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot &s = slots_[i];
        if (s.key == kEmpty || (s.hash == tag && key(s.key) == id))
            return i;
    }
}

void IdMap::rehash(std::size_t slots) {
    slots_.assign(slots, Slot{});
    for (std::uint32_t k = 0; k < pos_.size(); ++k) {
        std::uint64_t h = hash_of(key(k));
        slots_[probe(key(k), h)] = Slot{static_cast<std::uint32_t>(h >> 32), k};
    }
}

void IdMap::reserve(std::size_t n) {
    // At most half full.
    std::size_t want = std::bit_ceil(n * 2 + 16);
    if (want > slots_.size())
        rehash(want);
    pos_.reserve(n);
    starts_.reserve(n + 1);
}

void IdMap::insert_or_assign(std::string_view id, std::size_t pos) {
    // A list of four billion ids would not fit in memory long before this.
    CV_CHECK(pos_.size() < kEmpty - 1, "id map holds more than 2^32 - 2 ids");
    if ((pos_.size() + 1) * 2 > slots_.size())
        rehash(std::bit_ceil(slots_.size() * 2 + 16));
    std::uint64_t h = hash_of(id);
    Slot &s = slots_[probe(id, h)];
    if (s.key != kEmpty) {
        pos_[s.key] = pos;
        return;
    }
    s = Slot{static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(pos_.size())};
    chars_.append(id);
    starts_.push_back(chars_.size());
    pos_.push_back(pos);
}

std::optional<std::size_t> IdMap::find(std::string_view id) const {
    if (slots_.empty())
        return std::nullopt;
    const Slot &s = slots_[probe(id, hash_of(id))];
    if (s.key == kEmpty)
        return std::nullopt;
    return pos_[s.key];
}

bool IdMap::operator==(const IdMap &o) const {
    if (size() != o.size())
        return false;
    for (std::uint32_t k = 0; k < pos_.size(); ++k)
        if (o.find(key(k)) != pos_[k])
            return false;
    return true;
}

} // namespace cv
