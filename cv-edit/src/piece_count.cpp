#include "cv/edit/routines.hpp"
#include "piece_tally.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cv/layout/id_map.hpp"

namespace cv::edit {

namespace {

// A piece's counting key: "<plan>:<index>" (the index alone for the own
// plan) or a flex id, held as the text's parts so that no text is built.
// A flex id that reads as such a text is the same key.
struct Key {
    std::string_view plan;
    std::size_t index = 0;
    bool numbered = false; // false: `plan` is the whole text
    auto operator<=>(const Key &) const = default;
};

bool canonical_number(std::string_view s, std::size_t &out) {
    if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0'))
        return false;
    std::size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    out = v;
    return true;
}

Key key_of(std::string_view id, bool flex, std::string_view plan, std::size_t index) {
    if (!flex)
        return {plan, index, true};
    id = id.substr(0, id.find('.'));
    std::size_t n = 0;
    auto colon = id.rfind(':');
    std::string_view tail = colon == std::string_view::npos ? id : id.substr(colon + 1);
    if (canonical_number(tail, n))
        return {colon == std::string_view::npos ? std::string_view() : id.substr(0, colon), n, true};
    return {id, 0, false};
}

Key key_of(const Edge &e) { return key_of(e.id, e.is_flex(), e.source.plan, e.source.index); }

// A key as a text of its own, one text a key: the number before the plan
// (digits end at the first ':'), or the whole text behind a mark.
std::string owned(const Key &k) {
    if (!k.numbered)
        return "t" + std::string(k.plan);
    return "n" + std::to_string(k.index) + ":" + std::string(k.plan);
}

std::size_t distinct(std::vector<Key> keys) {
    // Any order that tells keys apart counts them; the numbers first, as
    // most keys share the plan's name.
    // Edges are mostly listed in piece order, which is often this order already.
    auto before = [](const Key &a, const Key &b) {
        if (a.index != b.index)
            return a.index < b.index;
        if (a.numbered != b.numbered)
            return a.numbered < b.numbered;
        return a.plan < b.plan;
    };
    if (!std::is_sorted(keys.begin(), keys.end(), before))
        std::sort(keys.begin(), keys.end(), before);
    return static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

template <class Ids>
std::size_t count_ids(const Layout &l, const Ids &ids) {
    // Filled from the back, so that of equal ids the first edge stays.
    IdMap first;
    first.reserve(l.edges.size());
    for (std::size_t i = l.edges.size(); i-- > 0;)
        first.insert_or_assign(l.edges[i].id, i);
    std::vector<Key> keys;
    for (const auto &id : ids)
        if (auto i = first.find(id))
            keys.push_back(key_of(l.edges[*i]));
    return distinct(std::move(keys));
}

} // namespace

std::size_t piece_count(const Layout &l, const std::vector<Edge> &edges) {
    std::vector<std::string_view> ids;
    ids.reserve(edges.size());
    for (const auto &e : edges)
        ids.push_back(e.id);
    return count_ids(l, ids);
}

std::size_t piece_count(const Layout &l, const std::set<std::string> &edge_ids) {
    return count_ids(l, edge_ids);
}

std::size_t piece_count_marked(const Layout &l, const std::vector<char> &in) {
    // The edges' pieces are loaded ahead, so that their misses overlap.
    constexpr std::size_t kAhead = 16;
    const std::size_t n = std::min(l.edges.size(), in.size());
    std::vector<Key> keys;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n && in[i + kAhead]) {
            __builtin_prefetch(&l.edges[i + kAhead].source.index);
            __builtin_prefetch(&l.edges[i + kAhead].source.plan);
        }
        if (in[i])
            keys.push_back(key_of(l.edges[i]));
    }
    return distinct(std::move(keys));
}

std::string piece_key(std::string_view id, bool flex, std::string_view plan, std::size_t index) {
    return owned(key_of(id, flex, plan, index));
}

std::size_t piece_count(const Layout &l) {
    // A repeated id counts as the first edge with it; the others' keys are
    // the same or belong to an edge no lookup finds.
    std::vector<Key> keys;
    keys.reserve(l.edges.size());
    for (const auto &e : l.edges)
        keys.push_back(key_of(e));
    bool repeats = false;
    IdMap seen;
    seen.reserve(l.edges.size());
    // One lookup an edge: the plan's count is worked out after every edit.
    for (std::size_t i = 0; i < l.edges.size() && !repeats; ++i)
        repeats = seen.emplace(l.edges[i].id, i) != i;
    if (repeats) {
        std::vector<std::string_view> ids;
        for (const auto &e : l.edges)
            ids.push_back(e.id);
        return count_ids(l, ids);
    }
    return distinct(std::move(keys));
}

namespace detail {

bool PieceTally::same(const Seen &s, const Edge &e) {
    return s.id == e.id && s.flex == e.is_flex() && s.index == e.source.index && s.plan == e.source.plan;
}

void PieceTally::add(const Seen &s) {
    ++keys_[owned(key_of(s.id, s.flex, s.plan, s.index))];
    if (++ids_[s.id] == 2)
        ++repeated_;
}

void PieceTally::drop(const Seen &s) {
    auto key = keys_.find(owned(key_of(s.id, s.flex, s.plan, s.index)));
    if (--key->second == 0)
        keys_.erase(key);
    auto id = ids_.find(s.id);
    if (--id->second == 1)
        --repeated_;
    else if (id->second == 0)
        ids_.erase(id);
}

std::size_t PieceTally::count(const Layout &l) {
    const std::size_t was = edges_.size(), now = l.edges.size();
    std::size_t front = 0, back = 0;
    while (front < was && front < now && same(edges_[front], l.edges[front]))
        ++front;
    while (back < was - front && back < now - front && same(edges_[was - 1 - back], l.edges[now - 1 - back]))
        ++back;
    for (std::size_t i = front; i < was - back; ++i)
        drop(edges_[i]);
    std::vector<Seen> fresh;
    fresh.reserve(now - back - front);
    for (std::size_t i = front; i < now - back; ++i) {
        const Edge &e = l.edges[i];
        fresh.push_back({e.id, e.source.plan, e.source.index, e.is_flex()});
        add(fresh.back());
    }
    const auto at = edges_.begin() + static_cast<std::ptrdiff_t>(front);
    edges_.erase(at, edges_.end() - static_cast<std::ptrdiff_t>(back));
    edges_.insert(edges_.begin() + static_cast<std::ptrdiff_t>(front), std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
    // A repeated id counts as its first edge alone, which the keys' tally
    // does not tell: such a plan is counted whole.
    return repeated_ > 0 ? piece_count(l) : keys_.size();
}

} // namespace detail

} // namespace cv::edit
