#include "cv/layout/id_map.hpp"

#include <bit>
#include <cstddef>
#include <cstring>

#include "cv/base/check.hpp"

namespace cv {

std::uint64_t IdMap::hash_of(std::string_view s) {
    // Eight bytes at a time, each word mixed in by a multiplication; the last
    // up to eight bytes as two loads that may overlap (the length, mixed in
    // first, tells such texts apart). Then a final mix so that both halves
    // spread. Most ids are one word.
    const char *p = s.data();
    std::size_t n = s.size();
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ (n * 0xc4ceb9fe1a85ec53ull);
    auto mix = [&h](std::uint64_t w) {
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    };
    for (; n > 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    if (n >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        mix(std::uint64_t{hi} << 32 | lo);
    } else if (n > 0) {
        auto b = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        mix(b(0) << 16 | b(n / 2) << 8 | b(n - 1));
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

namespace {
// Ids are short: a loop beats a call to memcmp.
bool same_bytes(const char *p, std::string_view id) {
    for (std::size_t i = 0; i < id.size(); ++i)
        if (p[i] != id[i])
            return false;
    return true;
}
} // namespace

std::size_t IdMap::probe(std::string_view id, std::uint64_t h) const {
    std::size_t mask = slots_.size() - 1;
    auto tag = static_cast<std::uint32_t>(h);
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
        const Slot &s = slots_[i];
        if (s.len == kFree)
            return i;
        if (s.hash == tag && s.len == id.size() && same_bytes(chars_.data() + s.start, id))
            return i;
    }
}

void IdMap::rehash(std::size_t slots) {
    std::vector<Slot> old(slots, Slot{});
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (const Slot &s : old) {
        if (s.len == kFree)
            continue;
        // Keys are unique: the first free slot is the place.
        std::size_t i = s.hash & mask;
        while (slots_[i].len != kFree)
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void IdMap::reserve(std::size_t n) {
    // At most half full.
    std::size_t want = std::bit_ceil(n * 2 + 16);
    if (want > slots_.size())
        rehash(want);
}

IdMap::Slot &IdMap::slot_for(std::string_view id, std::size_t pos, bool &added) {
    // A list of four billion ids would not fit in memory long before this.
    CV_CHECK(pos < 0xffffffffu, "id map position past 2^32 - 2");
    if ((size_ + 1) * 2 > slots_.size())
        rehash(std::bit_ceil(slots_.size() * 2 + 16));
    std::uint64_t h = hash_of(id);
    Slot &s = slots_[probe(id, h)];
    added = s.len == kFree;
    if (added) {
        s = Slot{chars_.size(), id.size(), static_cast<std::uint32_t>(h),
                 static_cast<std::uint32_t>(pos)};
        chars_.append(id);
        ++size_;
    }
    return s;
}

void IdMap::insert_or_assign(std::string_view id, std::size_t pos) {
    bool added = false;
    slot_for(id, pos, added).pos = static_cast<std::uint32_t>(pos);
}

std::size_t IdMap::emplace(std::string_view id, std::size_t pos) {
    bool added = false;
    return slot_for(id, pos, added).pos;
}

std::optional<std::size_t> IdMap::find(std::string_view id) const {
    if (slots_.empty())
        return std::nullopt;
    const Slot &s = slots_[probe(id, hash_of(id))];
    if (s.len == kFree)
        return std::nullopt;
    return s.pos;
}

bool IdMap::erase(std::string_view id) {
    if (slots_.empty())
        return false;
    std::size_t i = probe(id, hash_of(id));
    if (slots_[i].len == kFree)
        return false;
    // Linear probing: the keys after the hole that would no longer be
    // reached from their home slot move back into it.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t j = (i + 1) & mask; slots_[j].len != kFree; j = (j + 1) & mask) {
        const std::size_t home = slots_[j].hash & mask;
        const bool reached = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (reached)
            continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = Slot{};
    --size_;
    erased_chars_ += id.size();
    if (erased_chars_ > 4096 && erased_chars_ * 2 > chars_.size())
        pack();
    return true;
}

void IdMap::pack() {
    std::string live;
    live.reserve(chars_.size() - erased_chars_);
    for (Slot &s : slots_)
        if (s.len != kFree) {
            const std::size_t start = live.size();
            live.append(chars_, s.start, s.len);
            s.start = start;
        }
    chars_.swap(live);
    erased_chars_ = 0;
}

void IdMap::shift_from(std::size_t from, std::ptrdiff_t by) {
    for (Slot &s : slots_)
        if (s.len != kFree && s.pos >= from) {
            const auto moved = static_cast<std::ptrdiff_t>(s.pos) + by;
            CV_CHECK(moved >= 0 && moved < 0xffffffff, "id map position shifted out of range");
            s.pos = static_cast<std::uint32_t>(moved);
        }
}

bool IdMap::operator==(const IdMap &o) const {
    if (size() != o.size())
        return false;
    for (const Slot &s : slots_)
        if (s.len != kFree && o.find(key(s)) != s.pos)
            return false;
    return true;
}

} // namespace cv
