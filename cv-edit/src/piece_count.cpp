#include "cv/edit/piece_count.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace cv::edit {

namespace {

std::string piece_key(const Edge &e) {
    if (e.is_flex())
        return e.id.substr(0, e.id.find('.'));
    return PlanPiece{e.source.plan, e.source.index}.fmt();
}

// One map from id to the first edge with it, built once per count.
class EdgeLookup {
public:
    explicit EdgeLookup(const Layout &l) {
        first_.reserve(l.edges.size());
        for (const auto &e : l.edges)
            first_.emplace(e.id, &e);
    }
    const Edge *find(std::string_view id) const {
        auto it = first_.find(id);
        return it == first_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string_view, const Edge *> first_;
};

template <class Ids>
std::size_t count_ids(const Layout &l, const Ids &ids) {
    EdgeLookup lookup(l);
    std::unordered_set<std::string> keys;
    for (const auto &id : ids)
        if (const Edge *e = lookup.find(id))
            keys.insert(piece_key(*e));
    return keys.size();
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

std::size_t piece_count(const Layout &l) {
    std::unordered_set<std::string> keys;
    std::unordered_set<std::string_view> seen;
    for (const auto &e : l.edges)
        if (seen.insert(e.id).second) // a repeated id is looked up as its first edge
            keys.insert(piece_key(e));
    return keys.size();
}

} // namespace cv::edit
