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
#include "cv/layout/id_map.hpp"

namespace cv {

namespace {

// How many ids ahead the id tables' loops load their slots.
constexpr std::size_t kAhead = 8;

struct EndChoice {
    std::size_t edge;
    End end;
    std::size_t k;
};

// Nearest of a fixed set of plan points, the lower number on equal
// distances, as a plain scan over the set would answer. One id can be
// repeated by many thousands of nodes in a damaged or hostile file, so the
// set is a k-d tree when it is large. Points that are not finite never win
// (their distance is not a number or infinite), nor do repeats of a point.
class NearestPoint {
  public:
    explicit NearestPoint(std::vector<Vec2> points) : all_(std::move(points)) {
        if (all_.size() <= kScanAtMost)
            return;
        std::unordered_set<std::pair<double, double>, PairHash> seen;
        for (std::size_t k = 0; k < all_.size(); ++k) {
            Vec2 p = all_[k];
            if (std::isfinite(p.x) && std::isfinite(p.y) && seen.insert({p.x, p.y}).second)
                tree_.push_back({p, k});
        }
        build(0, tree_.size());
    }

    std::size_t nearest(Vec2 p) const {
        if (all_.size() <= kScanAtMost) {
            std::size_t best = 0;
            double best_d = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < all_.size(); ++k) {
                double d = Vec2::distance(all_[k], p);
                if (d < best_d) {
                    best_d = d;
                    best = k;
                }
            }
            return best;
        }
        Best b;
        if (std::isfinite(p.x) && std::isfinite(p.y))
            search(0, tree_.size(), p, b);
        return b.k;
    }

  private:
    static constexpr std::size_t kScanAtMost = 16;
    struct PairHash {
        std::size_t operator()(const std::pair<double, double> &v) const {
            return std::hash<double>{}(v.first) * 31 + std::hash<double>{}(v.second);
        }
    };
    struct Item {
        Vec2 p;
        std::size_t k;
        int axis = 0; // of the split at this item: 0 x, 1 y
    };
    struct Best {
        std::size_t k = 0;
        double d = std::numeric_limits<double>::infinity();
    };

    static double axis(Vec2 p, int a) { return a == 0 ? p.x : p.y; }

    // The median of [from, to) along its wider side stands at its middle;
    // splitting along the wider side keeps points on a line from making
    // half the levels useless.
    void build(std::size_t from, std::size_t to) {
        if (to - from <= 1)
            return;
        Vec2 lo = tree_[from].p, hi = lo;
        for (std::size_t i = from; i < to; ++i) {
            lo = {std::min(lo.x, tree_[i].p.x), std::min(lo.y, tree_[i].p.y)};
            hi = {std::max(hi.x, tree_[i].p.x), std::max(hi.y, tree_[i].p.y)};
        }
        int a = hi.x - lo.x >= hi.y - lo.y ? 0 : 1;
        std::size_t mid = from + (to - from) / 2;
        std::nth_element(tree_.begin() + static_cast<std::ptrdiff_t>(from),
                         tree_.begin() + static_cast<std::ptrdiff_t>(mid),
                         tree_.begin() + static_cast<std::ptrdiff_t>(to),
                         [a](const Item &x, const Item &y) { return axis(x.p, a) < axis(y.p, a); });
        tree_[mid].axis = a;
        build(from, mid);
        build(mid + 1, to);
    }

    void offer(const Item &it, Vec2 p, Best &b) const {
        double d = Vec2::distance(it.p, p);
        if (d < b.d || (d == b.d && it.k < b.k)) {
            b.d = d;
            b.k = it.k;
        }
    }

    void search(std::size_t from, std::size_t to, Vec2 p, Best &b) const {
        if (from >= to)
            return;
        std::size_t mid = from + (to - from) / 2;
        const Item &m = tree_[mid];
        offer(m, p, b);
        int a = m.axis;
        double off = axis(p, a) - axis(m.p, a);
        bool low_first = off < 0;
        auto half = [&](bool low) {
            if (low)
                search(from, mid, p, b);
            else
                search(mid + 1, to, p, b);
        };
        half(low_first);
        // The far half only when it may hold a point as near or nearer; the
        // margin covers rounding in the distances, so a tie is never lost.
        if (std::abs(off) * (1 - 1e-9) <= b.d)
            half(!low_first);
    }

    std::vector<Vec2> all_;
    std::vector<Item> tree_;
};

} // namespace

std::size_t fix_duplicate_node_ids(Layout &l, IdMap *node_ids) {
    // Each id's first node, and whether the id came again.
    IdMap local;
    IdMap &first = node_ids ? *node_ids : local;
    first = IdMap();
    first.reserve(l.nodes.size());
    std::vector<bool> again(l.nodes.size(), false);
    std::vector<std::string> repeated;
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
        if (i + kAhead < l.nodes.size())
            first.prefetch(l.nodes[i + kAhead].id);
        const std::string &id = l.nodes[i].id;
        std::size_t at = first.emplace(id, i);
        if (at != i && !again[at]) {
            again[at] = true;
            repeated.push_back(id);
        }
    }
    if (repeated.empty())
        return 0;
    // Each repeated id is repaired on its own, in byte order of the id.
    std::sort(repeated.begin(), repeated.end());
    std::unordered_map<std::string, std::size_t> group_of;
    for (std::size_t g = 0; g < repeated.size(); ++g)
        group_of.emplace(repeated[g], g);

    // Gathered before any id changes: candidates in list order, edge ends in
    // edge order with A before B. A new name is never an id in use, so the
    // repair of one id cannot add to the ends of another.
    std::vector<std::vector<std::size_t>> candidates(repeated.size());
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        if (auto it = group_of.find(l.nodes[i].id); it != group_of.end())
            candidates[it->second].push_back(i);
    struct EndAt {
        std::size_t edge;
        End end;
    };
    std::vector<std::vector<EndAt>> ends(repeated.size());
    for (std::size_t e = 0; e < l.edges.size(); ++e) {
        if (auto it = group_of.find(l.edges[e].a); it != group_of.end())
            ends[it->second].push_back({e, End::A});
        if (auto it = group_of.find(l.edges[e].b); it != group_of.end())
            ends[it->second].push_back({e, End::B});
    }

    // "<id>#<k>", made unique: a name already held by another node would
    // only make a new duplicate for the next load to repair.
    std::unordered_set<std::string> taken;
    taken.reserve(l.nodes.size());
    for (const Node &n : l.nodes)
        taken.insert(n.id);

    std::size_t changed = 0;
    std::vector<bool> remove(l.nodes.size(), false);
    for (std::size_t g = 0; g < repeated.size(); ++g) {
        const std::string &id = repeated[g];
        const std::vector<std::size_t> &cand = candidates[g];
        std::vector<Vec2> at;
        at.reserve(cand.size());
        for (std::size_t i : cand)
            at.push_back(l.nodes[i].pos.xy());
        NearestPoint near(std::move(at));

        std::vector<EndChoice> choices;
        std::vector<bool> used(cand.size(), false);
        for (const EndAt &x : ends[g]) {
            const Edge &edge = l.edges[x.edge];
            Vec2 p = x.end == End::A ? pose_at(edge.geometry, 0).pos
                                     : pose_at(edge.geometry, length(edge.geometry)).pos;
            std::size_t k = near.nearest(p);
            choices.push_back({x.edge, x.end, k});
            used[k] = true;
        }
        std::size_t keeper = 0;
        for (std::size_t k = 0; k < used.size(); ++k)
            if (used[k]) {
                keeper = k;
                break;
            }
        std::vector<std::string> names(cand.size());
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
        for (std::size_t k = 0; k < cand.size(); ++k) {
            if (k == keeper)
                continue;
            ++changed;
            if (used[k])
                l.nodes[cand[k]].id = renamed(k);
            else
                remove[cand[k]] = true;
        }
    }
    std::size_t w = 0;
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        if (!remove[i]) {
            if (w != i)
                l.nodes[w] = std::move(l.nodes[i]);
            ++w;
        }
    l.nodes.resize(w);
    if (node_ids) {
        *node_ids = IdMap();
        node_ids->reserve(l.nodes.size());
        for (std::size_t i = 0; i < l.nodes.size(); ++i)
            node_ids->insert_or_assign(l.nodes[i].id, i);
    }
    return changed;
}

namespace {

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

std::size_t drop_conflicting_toes(Layout &l) {
    // Every leg end with the turnout it belongs to, chained by edge from the
    // edge's first leg; built before any toe is cleared, so two turnouts
    // naming each other's legs both lose theirs.
    struct LegAt {
        End end;
        std::size_t turnout;
        std::size_t next; // the edge's next leg, or npos
    };
    constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t count = 0;
    for (const Turnout &t : l.turnouts)
        count += t.legs.size();
    std::vector<LegAt> legs;
    legs.reserve(count);
    IdMap first;
    first.reserve(count);
    for (std::size_t i = 0; i < l.turnouts.size(); ++i)
        for (const Leg &leg : l.turnouts[i].legs) {
            const std::size_t k = legs.size();
            legs.push_back({leg.end.end, i, npos});
            const std::size_t head = first.emplace(leg.end.edge, k);
            if (head != k) {
                legs[k].next = legs[head].next;
                legs[head].next = k;
            }
        }
    std::vector<std::size_t> clear;
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        if (!t.toe)
            continue;
        auto head = first.find(t.toe->edge);
        for (std::size_t k = head ? *head : npos; k != npos; k = legs[k].next)
            if (legs[k].end == t.toe->end && l.turnouts[legs[k].turnout].id != t.id) {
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

Status check_references(const Layout &l, const IdMap *node_ids) {
    IdMap own;
    if (!node_ids) {
        own.reserve(l.nodes.size());
        for (std::size_t i = 0; i < l.nodes.size(); ++i) {
            if (i + kAhead < l.nodes.size())
                own.prefetch(l.nodes[i + kAhead].id);
            own.insert_or_assign(l.nodes[i].id, i);
        }
    }
    const IdMap &nodes = node_ids ? *node_ids : own;
    // One walk over the edges: their ids into a table, their ends checked.
    IdMap edges;
    edges.reserve(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (i + kAhead < l.edges.size()) {
            const Edge &ahead = l.edges[i + kAhead];
            edges.prefetch(ahead.id);
            nodes.prefetch(ahead.a);
            nodes.prefetch(ahead.b);
        }
        edges.insert_or_assign(e.id, i);
        for (const std::string *node : {&e.a, &e.b})
            if (!nodes.contains(*node))
                return fail(
                    fmt::format("edge {} ends at node {}, which is not in the file", e.id, *node));
        if (!std::isfinite(e.length_mm) || e.length_mm < 0)
            return fail(fmt::format("edge {} has length {}", e.id, plain_real(e.length_mm)));
    }
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        if (i + kAhead < l.turnouts.size()) {
            const Turnout &ahead = l.turnouts[i + kAhead];
            nodes.prefetch(ahead.node);
            if (ahead.toe)
                edges.prefetch(ahead.toe->edge);
            for (const Leg &leg : ahead.legs)
                edges.prefetch(leg.end.edge);
        }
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
