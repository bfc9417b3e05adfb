#include "util.hpp"

#include <map>
#include <optional>

#include "cv/layout/layout.hpp"

namespace cv::ov::detail {

const json::Value *at_path(const json::Value &v, std::initializer_list<std::string_view> path) {
    const json::Value *at = &v;
    for (std::string_view key : path) {
        at = at->find(key);
        if (!at)
            return nullptr;
    }
    return at;
}

namespace {

struct PieceKey {
    std::string_view plan;
    std::size_t index = 0;
    std::optional<std::string_view> prefix;
    auto operator<=>(const PieceKey &) const = default;
};

} // namespace

std::vector<std::vector<std::string>> piece_turnout_ids(const Layout &l) {
    auto first_edge = first_positions(l.edges, [](const Edge &e) -> const std::string & { return e.id; });
    auto first_turnout = first_positions(l.turnouts, [](const Turnout &t) -> const std::string & { return t.id; });
    std::vector<std::optional<PieceKey>> keys(l.turnouts.size());
    std::map<PieceKey, std::vector<std::string>> members;
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        if (t.legs.empty())
            continue;
        const std::size_t *e = lookup(first_edge, t.legs[0].end.edge);
        if (!e)
            continue;
        const Edge &edge = l.edges[*e];
        std::string_view name = t.legs[0].name;
        std::optional<std::string_view> prefix;
        if (auto dot = name.find('.'); dot != std::string_view::npos)
            prefix = name.substr(0, dot);
        keys[i] = PieceKey{edge.source.plan, edge.source.index, prefix};
        members[*keys[i]].push_back(t.id);
    }
    std::vector<std::vector<std::string>> out(l.turnouts.size());
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const std::optional<PieceKey> &key = keys[*lookup(first_turnout, l.turnouts[i].id)];
        if (key)
            out[i] = members.at(*key);
        else
            out[i] = {l.turnouts[i].id};
    }
    return out;
}

} // namespace cv::ov::detail
