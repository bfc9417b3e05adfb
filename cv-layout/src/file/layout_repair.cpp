// The repairs and the reference check that every loaded layout goes through,
// so that the rest of the system can rely on a consistent track graph.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cv/layout/file/layout_file.hpp"

namespace cv {

namespace {

struct EndChoice {
    std::size_t edge;
    End end;
    std::size_t k;
};

// Index among `candidates` of the node nearest to `p` in the plan; the lower
// index on equal distances.
std::size_t nearest(const Layout &l, const std::vector<std::size_t> &candidates, Vec2 p) {
    std::size_t best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        double d = Vec2::distance(l.nodes[candidates[k]].pos.xy(), p);
        // NaN distances never win, so the first candidate stands in for them.
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    return best;
}

std::size_t fix_one_id(Layout &l, const std::string &id) {
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        if (l.nodes[i].id == id)
            candidates.push_back(i);

    std::vector<EndChoice> choices;
    std::vector<bool> used(candidates.size(), false);
    for (std::size_t e = 0; e < l.edges.size(); ++e) {
        const Edge &edge = l.edges[e];
        if (edge.a == id) {
            std::size_t k = nearest(l, candidates, pose_at(edge.geometry, 0).pos);
            choices.push_back({e, End::A, k});
            used[k] = true;
        }
        if (edge.b == id) {
            std::size_t k =
                nearest(l, candidates, pose_at(edge.geometry, length(edge.geometry)).pos);
            choices.push_back({e, End::B, k});
            used[k] = true;
        }
    }
    std::size_t keeper = 0;
    for (std::size_t k = 0; k < used.size(); ++k)
        if (used[k]) {
            keeper = k;
            break;
        }
    // "<id>#<k>", made unique: a name already held by another node would
    // only make a new duplicate for the next load to repair.
    std::unordered_set<std::string> taken;
    for (const Node &n : l.nodes)
        taken.insert(n.id);
    std::vector<std::string> names(candidates.size());
    auto renamed = [&](std::size_t k) -> const std::string & {
        if (names[k].empty()) {
            std::string name = id + "#" + std::to_string(k);
            for (std::size_t extra = 1; taken.count(name); ++extra)
                name = id + "#" + std::to_string(k) + "." + std::to_string(extra);
            taken.insert(name);
            names[k] = std::move(name);
        }
        return names[k];
    };

    for (const EndChoice &c : choices)
        if (c.k != keeper)
            (c.end == End::A ? l.edges[c.edge].a : l.edges[c.edge].b) = renamed(c.k);

    std::size_t changed = 0;
    std::vector<bool> remove(l.nodes.size(), false);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (k == keeper)
            continue;
        ++changed;
        if (used[k])
            l.nodes[candidates[k]].id = renamed(k);
        else
            remove[candidates[k]] = true;
    }
    std::size_t w = 0;
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        if (!remove[i]) {
            if (w != i)
                l.nodes[w] = std::move(l.nodes[i]);
            ++w;
        }
    l.nodes.resize(w);
    return changed;
}

// A length as the reference check names it: NaN, inf, -inf, or the shortest
// plain decimal (-5, 0.25).
std::string plain_real(double d) {
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d < 0 ? "-inf" : "inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

} // namespace

std::size_t fix_duplicate_node_ids(Layout &l) {
    std::unordered_map<std::string_view, std::size_t> count;
    count.reserve(l.nodes.size());
    std::vector<std::string> repeated;
    for (const Node &n : l.nodes)
        if (++count[n.id] == 2)
            repeated.push_back(n.id);
    if (repeated.empty())
        return 0;
    std::sort(repeated.begin(), repeated.end());
    std::size_t changed = 0;
    for (const std::string &id : repeated)
        changed += fix_one_id(l, id);
    return changed;
}

std::size_t drop_conflicting_toes(Layout &l) {
    // Every leg end, with the turnouts it belongs to; built before any toe
    // is cleared, so two turnouts naming each other's legs both lose theirs.
    std::unordered_multimap<std::string_view, std::pair<End, std::string_view>> legs;
    for (const Turnout &t : l.turnouts)
        for (const Leg &leg : t.legs)
            legs.emplace(leg.end.edge, std::pair{leg.end.end, std::string_view(t.id)});
    std::vector<std::size_t> clear;
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        if (!t.toe)
            continue;
        auto [from, to] = legs.equal_range(t.toe->edge);
        for (auto it = from; it != to; ++it)
            if (it->second.first == t.toe->end && it->second.second != t.id) {
                clear.push_back(i);
                break;
            }
    }
    for (std::size_t i : clear)
        l.turnouts[i].toe.reset();
    return clear.size();
}

std::size_t drop_unboarded_modules(Layout &l) {
    std::unordered_set<std::string_view> named;
    for (const Board &b : l.boards)
        named.insert(b.module);
    std::size_t before = l.modules.size();
    std::erase_if(l.modules, [&](const Module &m) { return !named.contains(m.id); });
    return before - l.modules.size();
}

Status check_references(const Layout &l) {
    std::unordered_set<std::string_view> nodes;
    nodes.reserve(l.nodes.size());
    for (const Node &n : l.nodes)
        nodes.insert(n.id);
    std::unordered_set<std::string_view> edges;
    edges.reserve(l.edges.size());
    for (const Edge &e : l.edges)
        edges.insert(e.id);

    for (const Edge &e : l.edges) {
        for (const std::string *node : {&e.a, &e.b})
            if (!nodes.contains(*node))
                return fail(
                    fmt::format("edge {} ends at node {}, which is not in the file", e.id, *node));
        if (!std::isfinite(e.length_mm) || e.length_mm < 0)
            return fail(fmt::format("edge {} has length {}", e.id, plain_real(e.length_mm)));
    }
    for (const Turnout &t : l.turnouts) {
        if (!nodes.contains(t.node))
            return fail(
                fmt::format("turnout {} is at node {}, which is not in the file", t.id, t.node));
        auto named = [&](const EdgeEnd &end) -> Status {
            if (!edges.contains(end.edge))
                return fail(fmt::format("turnout {} names edge {}, which is not in the file", t.id,
                                        end.edge));
            return {};
        };
        if (t.toe)
            CV_TRY(named(*t.toe));
        for (const Leg &leg : t.legs)
            CV_TRY(named(leg.end));
    }
    return {};
}

} // namespace cv
