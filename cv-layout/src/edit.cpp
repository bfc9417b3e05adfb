#include "cv/layout/edit.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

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
    std::map<std::string, unsigned, std::less<>> count;
    for (const Edge &e : l.edges) {
        ++count[e.a];
        ++count[e.b];
    }
    auto uses = [&](std::string_view id) {
        auto it = count.find(id);
        return it == count.end() ? 0u : it->second;
    };
    std::erase_if(l.nodes, [&](const Node &n) { return uses(n.id) == 0; });
    // A turnout on a node that is gone has no track left at its common
    // point; keeping it would leave it naming a missing node.
    std::erase_if(l.turnouts, [&](const Turnout &t) { return !node_by_id(l, t.node); });
    std::erase_if(l.track_ends, [&](const TrackEnd &te) { return uses(te.node) != 1; });

    std::set<std::string, std::less<>> tables;
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions)
            if (const Edge *e = edge_by_id(l, p.edge)) {
                tables.insert(e->a);
                tables.insert(e->b);
            }
    std::set<std::string, std::less<>> has_end, turnout_nodes;
    for (const TrackEnd &te : l.track_ends)
        has_end.insert(te.node);
    for (const Turnout &t : l.turnouts)
        turnout_nodes.insert(t.node);
    for (const auto &[id, n] : count)
        if (n == 1 && !has_end.contains(id) && !turnout_nodes.contains(id) && !tables.contains(id))
            l.track_ends.push_back(TrackEnd{id, false});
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
