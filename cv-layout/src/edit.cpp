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
    auto uses = [&](std::string_view id) {
        const std::optional<std::size_t> k = slot_of.find(id);
        return k ? count[*k] : 0u;
    };
    std::erase_if(l.nodes, [&](const Node &n) { return uses(n.id) == 0; });
    // A turnout on a node that is gone has no track left at its common
    // point; keeping it would leave it naming a missing node.
    IdMap nodes;
    nodes.reserve(l.nodes.size());
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        nodes.emplace(l.nodes[i].id, i);
    std::erase_if(l.turnouts, [&](const Turnout &t) { return !nodes.contains(t.node); });
    std::erase_if(l.track_ends, [&](const TrackEnd &te) { return uses(te.node) != 1; });

    // Ids that need no new track end: table tracks, ends kept, turnouts.
    std::vector<std::uint8_t> taken(ids.size(), 0);
    auto take = [&](std::string_view id) {
        if (const std::optional<std::size_t> k = slot_of.find(id))
            taken[*k] = 1;
    };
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
    for (const TrackEnd &te : l.track_ends)
        take(te.node);
    for (const Turnout &t : l.turnouts)
        take(t.node);
    // New ends have ids of their own, none shared with a kept end, so the
    // order they are added in does not change the sorted list.
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (count[k] == 1 && !taken[k])
            l.track_ends.push_back(TrackEnd{std::string(ids[k]), false});
    std::stable_sort(l.track_ends.begin(), l.track_ends.end(),
                     [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });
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
