#pragma once
// Map from id text to a list position, built once per index. Open
// addressing over a compact table of 24-byte slots that hold each key's
// place in one buffer of the id texts: index building does tens of
// thousands of lookups, and a node-based hash map spends most of that time
// on cache and TLB misses. A lookup reads one slot and, on a matching hash,
// the key's bytes.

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
    // Inserts `id` at `pos` unless it is present; the position it holds.
    std::size_t emplace(std::string_view id, std::size_t pos);
    std::optional<std::size_t> find(std::string_view id) const;
    // Removes `id`; false when it was not present. Its bytes stay in the
    // key buffer until the erased bytes outweigh the live ones, when the
    // buffer is packed again: a map kept across edits that drop a few ids
    // each stays within twice its keys' size.
    bool erase(std::string_view id);
    // Moves every position at or past `from` by `by`, as a list shortened
    // or lengthened before them shifts its records (no position may pass
    // below zero).
    void shift_from(std::size_t from, std::ptrdiff_t by);
    bool contains(std::string_view id) const { return find(id).has_value(); }
    // Starts loading the slot of `id`: a loop over many ids calls this a few
    // ids ahead, so that the table's cache misses overlap.
    void prefetch(std::string_view id) const {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[static_cast<std::uint32_t>(hash_of(id)) & (slots_.size() - 1)]);
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    bool operator==(const IdMap &o) const;

  private:
    static constexpr std::size_t kFree = static_cast<std::size_t>(-1);
    struct Slot {
        std::size_t start = 0;   // the key is chars_[start, start + len)
        std::size_t len = kFree; // kFree: a free slot
        std::uint32_t hash = 0;  // low half of the key's hash: place and tag
        std::uint32_t pos = 0;
    };
    static std::uint64_t hash_of(std::string_view s);
    std::string_view key(const Slot &s) const { return {chars_.data() + s.start, s.len}; }
    // The slot holding `id`, or the free slot where it belongs.
    std::size_t probe(std::string_view id, std::uint64_t h) const;
    void rehash(std::size_t slots);
    // The slot of `id`, taken for it (at `pos`) if it was free.
    Slot &slot_for(std::string_view id, std::size_t pos, bool &added);
    // Copies the live keys back to back into a new buffer.
    void pack();

    std::vector<Slot> slots_;
    std::string chars_; // all keys, back to back
    std::size_t size_ = 0;
    std::size_t erased_chars_ = 0; // bytes of chars_ no slot names
};

} // namespace cv
