#include "cv/layout/edit.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "cv/layout/id_map.hpp"

namespace cv {

Status merge_nodes(Layout &l, std::string_view kept, std::string_view removed,
                   std::optional<Vec3> pos) {
    if (kept == removed)
        return {};
    // Moving edges onto a node that does not exist would leave them dangling.
    Node *k = node_by_id(l, kept);
    if (!k)
        return fail(fmt::format("cannot merge node {} into node {}: node {} does not exist",
                                removed, kept, kept));
    if (pos)
        k->pos = *pos;
    const std::string K(kept), R(removed);
    for (Edge &e : l.edges) {
        if (e.a == R)
            e.a = K;
        if (e.b == R)
            e.b = K;
    }
    for (Turnout &t : l.turnouts)
        if (t.node == R)
            t.node = K;
    std::erase_if(l.nodes, [&](const Node &n) { return n.id == R; });
    std::erase_if(l.track_ends, [&](const TrackEnd &te) { return te.node == K || te.node == R; });

    // Infer missing toes at K: the first edge end there that is no turnout's leg.
    std::vector<EdgeEnd> ends;
    for (const Edge &e : l.edges) {
        if (e.a == K)
            ends.push_back({e.id, End::A});
        if (e.b == K)
            ends.push_back({e.id, End::B});
    }
    std::vector<EdgeEnd> leg_ends;
    for (const Turnout &t : l.turnouts)
        if (t.node == K)
            for (const Leg &g : t.legs)
                leg_ends.push_back(g.end);
    auto free_end = std::find_if(ends.begin(), ends.end(), [&](const EdgeEnd &e) {
        return std::find(leg_ends.begin(), leg_ends.end(), e) == leg_ends.end();
    });
    if (free_end != ends.end())
        for (Turnout &t : l.turnouts)
            if (t.node == K && !t.toe)
                t.toe = *free_end;

    double z = node_by_id(l, K)->pos.z;
    for (Edge &e : l.edges) {
        if (e.a == K)
            e.height_a = z;
        if (e.b == K)
            e.height_b = z;
    }
    return {};
}

void tidy_nodes(Layout &l) {
    // Edge ends per node id, by a slot per id in the order first met: a plan
    // of ten thousand pieces is tidied after every edit.
    IdMap slot_of;
    std::vector<std::string_view> ids; // into the edges, which stay as they are
    std::vector<unsigned> count;
    slot_of.reserve(l.nodes.size());
    auto add = [&](std::string_view id) {
        const std::size_t k = slot_of.emplace(id, ids.size());
        if (k == ids.size()) {
            ids.push_back(id);
            count.push_back(0);
        }
        ++count[k];
    };
    for (const Edge &e : l.edges) {
        add(e.a);
        add(e.b);
    }
    // Node records mostly come in the order the edges first name them: the
    // slot after the last one found is tried before hashing.
    std::vector<std::uint8_t> kept_node(ids.size(), 0);
    std::size_t next = 0;
    std::erase_if(l.nodes, [&](const Node &n) {
        std::optional<std::size_t> k;
        if (next < ids.size() && ids[next] == n.id)
            k = next;
        else
            k = slot_of.find(n.id);
        if (!k)
            return true;
        next = *k + 1;
        kept_node[*k] = 1;
        return false;
    });
    // A turnout on a node that is gone has no track left at its common
    // point; keeping it would leave it naming a missing node. Every node
    // kept is an edge's end, so it has a slot.
    std::erase_if(l.turnouts, [&](const Turnout &t) {
        const std::optional<std::size_t> k = slot_of.find(t.node);
        return !k || !kept_node[*k];
    });

    // Ids that need no new track end: table tracks, ends kept, turnouts.
    std::vector<std::uint8_t> taken(ids.size(), 0);
    auto take = [&](std::string_view id) {
        if (const std::optional<std::size_t> k = slot_of.find(id))
            taken[*k] = 1;
    };
    std::erase_if(l.track_ends, [&](const TrackEnd &te) {
        const std::optional<std::size_t> k = slot_of.find(te.node);
        if (!k || count[*k] != 1)
            return true;
        taken[*k] = 1;
        return false;
    });
    if (!l.tables.empty()) {
        IdMap edges; // the first edge of an id, as `edge_by_id` finds it
        edges.reserve(l.edges.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            edges.emplace(l.edges[i].id, i);
        for (const Table &t : l.tables)
            for (const TablePosition &p : t.positions)
                if (const std::optional<std::size_t> i = edges.find(p.edge)) {
                    take(l.edges[*i].a);
                    take(l.edges[*i].b);
                }
    }
    for (const Turnout &t : l.turnouts)
        take(t.node);
    // New ends have ids of their own, none shared with a kept end, so the
    // order they are added in does not change the sorted list.
    const std::size_t kept = l.track_ends.size();
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (count[k] == 1 && !taken[k])
            l.track_ends.push_back(TrackEnd{std::string(ids[k]), false});
    // The ends kept are mostly in order already, from the last tidy: then
    // the new ones are sorted on their own and merged in, which is the same
    // stable order as sorting the whole list.
    const auto by_node = [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; };
    const auto mid = l.track_ends.begin() + static_cast<std::ptrdiff_t>(kept);
    if (std::is_sorted(l.track_ends.begin(), mid, by_node)) {
        std::stable_sort(mid, l.track_ends.end(), by_node);
        std::inplace_merge(l.track_ends.begin(), mid, l.track_ends.end(), by_node);
    } else {
        std::stable_sort(l.track_ends.begin(), l.track_ends.end(), by_node);
    }
}

void tidy_nodes_at(Layout &l, const std::vector<std::string> &touched) {
    // Many nodes, or tables (whose tracks take ends by edge id), go the
    // whole way.
    constexpr std::size_t kFewNodes = 16;
    if (touched.size() > kFewNodes || !l.tables.empty()) {
        tidy_nodes(l);
        return;
    }
    // A plan read from a file may list its track ends out of order (the
    // club's, laid through cv-mcp, does): the whole pass sorts them, and the
    // ends kept are then in the order it gives them.
    const auto by_node = [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; };
    if (!std::is_sorted(l.track_ends.begin(), l.track_ends.end(), by_node))
        std::stable_sort(l.track_ends.begin(), l.track_ends.end(), by_node);
    std::vector<std::string_view> ids;
    for (const std::string &id : touched)
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    // Every other node is as the whole pass left it: an edge's end, kept,
    // with its end listed when it is open. Only the touched ones are
    // counted, by comparison.
    const std::size_t n = ids.size();
    std::vector<unsigned> count(n, 0);
    for (const Edge &e : l.edges)
        for (std::size_t k = 0; k < n; ++k)
            count[k] += (e.a == ids[k] ? 1u : 0u) + (e.b == ids[k] ? 1u : 0u);
    auto slot = [&](std::string_view id) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < n; ++k)
            if (ids[k] == id)
                return k;
        return std::nullopt;
    };
    std::vector<std::uint8_t> kept_node(n, 0);
    std::erase_if(l.nodes, [&](const Node &node) {
        const std::optional<std::size_t> k = slot(node.id);
        if (!k)
            return false;
        if (count[*k] == 0)
            return true;
        kept_node[*k] = 1;
        return false;
    });
    std::vector<std::uint8_t> taken(n, 0);
    std::erase_if(l.turnouts, [&](const Turnout &t) {
        const std::optional<std::size_t> k = slot(t.node);
        if (!k)
            return false;
        if (!kept_node[*k])
            return true;
        taken[*k] = 1;
        return false;
    });
    // The ends are sorted by node: each touched node's entries are found by
    // halving, kept while its one end is open, and a missing one is put in
    // its place, after any of the same id as the stable sort would.
    for (std::size_t k = 0; k < n; ++k) {
        const TrackEnd key{std::string(ids[k]), false};
        auto [from, to] = std::equal_range(l.track_ends.begin(), l.track_ends.end(), key, by_node);
        if (count[k] != 1)
            l.track_ends.erase(from, to);
        else if (from == to && !taken[k])
            l.track_ends.insert(to, key);
    }
}

void swap_position_legs(Layout &l, const std::vector<std::string> &turnout_ids,
                        std::string_view name1, std::string_view name2) {
    if (name1 == name2)
        return;
    for (Turnout &t : l.turnouts) {
        if (std::find(turnout_ids.begin(), turnout_ids.end(), t.id) == turnout_ids.end())
            continue;
        const TurnoutPosition *p1 = t.position_by_name(name1);
        const TurnoutPosition *p2 = t.position_by_name(name2);
        if (!p1 || !p2)
            continue;
        std::size_t leg1 = p1->leg, leg2 = p2->leg;
        for (TurnoutPosition &p : t.positions) {
            if (p.name == name1)
                p.leg = leg2;
            else if (p.name == name2)
                p.leg = leg1;
        }
    }
}

void flip_turnout_port(Layout &l, std::string_view turnout_id, std::size_t port) {
    Turnout *t = turnout_by_id(l, turnout_id);
    if (!t)
        return;
    for (TurnoutPosition &p : t->positions)
        if (port < p.ports.size())
            p.ports[port] = flipped(p.ports[port]);
}

} // namespace cv
