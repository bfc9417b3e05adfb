#pragma once
// The selected edges' ids: a sorted set, read as one, with a serial that
// names its contents. Every change that alters the set gives it a serial
// never used before (an empty set's is 0), and a copy keeps its source's;
// so equal serials mean equal sets, and a reader that keeps something per
// selection (the facts, the kept layers, what the server published) keys it
// on the serial instead of copying and comparing thousands of ids a frame.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>

namespace cv::gui {

class EdgeSelection {
  public:
    using Ids = std::set<std::string>;
    using value_type = std::string;
    using const_iterator = Ids::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    EdgeSelection() = default;
    EdgeSelection(Ids ids) : ids_(std::move(ids)) { renew(); }
    EdgeSelection(std::initializer_list<std::string> ids) : ids_(ids) { renew(); }
    template <typename It> EdgeSelection(It first, It last) : ids_(first, last) { renew(); }
    // An assignment of the same ids keeps the serial: a reader keyed on it
    // does its work again only for a real change.
    EdgeSelection(const EdgeSelection &) = default;
    EdgeSelection &operator=(const EdgeSelection &o) {
        if (!(*this == o))
            ids_ = o.ids_, serial_ = o.serial_;
        return *this;
    }
    EdgeSelection(EdgeSelection &&o) noexcept
        : ids_(std::move(o.ids_)), serial_(std::exchange(o.serial_, 0)) {
        o.ids_.clear();
    }
    EdgeSelection &operator=(EdgeSelection &&o) noexcept {
        if (this != &o) {
            if (!(*this == o))
                ids_ = std::move(o.ids_), serial_ = o.serial_;
            o.ids_.clear();
            o.serial_ = 0;
        }
        return *this;
    }

    // 0 for the empty set; otherwise unique to these contents' making.
    std::uint64_t serial() const { return serial_; }

    const Ids &ids() const { return ids_; }
    // Read as the plain set the edit and inspector functions take.
    operator const Ids &() const { return ids_; }
    const_iterator begin() const { return ids_.begin(); }
    const_iterator end() const { return ids_.end(); }
    bool empty() const { return ids_.empty(); }
    std::size_t size() const { return ids_.size(); }
    bool contains(const std::string &id) const { return ids_.contains(id); }
    std::size_t count(const std::string &id) const { return ids_.count(id); }

    std::pair<const_iterator, bool> insert(std::string id) {
        auto r = ids_.insert(std::move(id));
        if (r.second)
            renew();
        return r;
    }
    template <typename It> void insert(It first, It last) {
        const std::size_t before = ids_.size();
        ids_.insert(first, last);
        if (ids_.size() != before)
            renew();
    }
    std::size_t erase(const std::string &id) {
        const std::size_t n = ids_.erase(id);
        if (n)
            renew();
        return n;
    }
    template <typename Pred> std::size_t erase_if(Pred pred) {
        const std::size_t n = std::erase_if(ids_, pred);
        if (n)
            renew();
        return n;
    }
    void clear() {
        ids_.clear();
        serial_ = 0;
    }

    // Equal serials are equal sets: no ids compared.
    bool operator==(const EdgeSelection &o) const { return serial_ == o.serial_ || ids_ == o.ids_; }
    bool operator==(const Ids &o) const { return ids_ == o; }

  private:
    void renew() {
        static std::atomic<std::uint64_t> next{0};
        serial_ = ids_.empty() ? 0 : ++next;
    }
    Ids ids_;
    std::uint64_t serial_ = 0;
};

} // namespace cv::gui
