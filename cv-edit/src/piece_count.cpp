#include "cv/edit/routines.hpp"

#include <algorithm>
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

Key key_of(const Edge &e) {
    if (!e.is_flex())
        return {e.source.plan, e.source.index, true};
    std::string_view id(e.id);
    id = id.substr(0, id.find('.'));
    std::size_t n = 0;
    auto colon = id.rfind(':');
    std::string_view tail = colon == std::string_view::npos ? id : id.substr(colon + 1);
    if (canonical_number(tail, n))
        return {colon == std::string_view::npos ? std::string_view() : id.substr(0, colon), n, true};
    return {id, 0, false};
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

} // namespace cv::edit
