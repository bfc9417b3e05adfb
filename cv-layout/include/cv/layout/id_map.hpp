#pragma once
// Map from id text to a list position, built once per index. Open
// addressing over a compact table of 8-byte slots, with the id texts packed
// into one buffer: index building does tens of thousands of lookups, and a
// node-based hash map spends most of that time on cache and TLB misses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv {

class IdMap {
  public:
    // Room for `n` keys without growing.
    void reserve(std::size_t n);
    // Inserts, or replaces the position of an id already present.
    void insert_or_assign(std::string_view id, std::size_t pos);
    std::optional<std::size_t> find(std::string_view id) const;
    bool contains(std::string_view id) const { return find(id).has_value(); }
    std::size_t size() const { return pos_.size(); }
    bool empty() const { return pos_.empty(); }

    bool operator==(const IdMap &o) const;

  private:
    static constexpr std::uint32_t kEmpty = 0xffffffffu;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t key = kEmpty; // index into the key lists
    };
    static std::uint64_t hash_of(std::string_view s);
    std::string_view key(std::uint32_t k) const {
        return std::string_view(chars_).substr(starts_[k], starts_[k + 1] - starts_[k]);
    }
    // The slot holding `id`, or the empty slot where it belongs.
    std::size_t probe(std::string_view id, std::uint64_t h) const;
    void rehash(std::size_t slots);

    std::vector<Slot> slots_;
    std::string chars_;                     // all keys, back to back
    std::vector<std::size_t> starts_ = {0}; // key k is chars_[starts_[k], starts_[k + 1])
    std::vector<std::size_t> pos_;          // position of key k
};

} // namespace cv
