/*
 * Answers which track end is open at a node, and where it lies and points, from hash maps filled
 * once by the constructor. Turnouts and edge ends are gathered first, then the edges those name,
 * then the nodes of those edges, so each step depends on the one before. The maps hold views and
 * pointers into the layout, so it must outlive the index and its lists must not change meanwhile.
 */
#include "open_end_index.hpp"

#include "cv/layout/geom.hpp"

namespace cv::edit::detail {

OpenEndIndex::OpenEndIndex(const Layout &l, const std::vector<std::string> &nodes) {
    std::unordered_set<std::string_view> wanted(nodes.begin(), nodes.end());
    // `try_emplace` keeps the first entry for a key, so later turnouts at the same node are
    // ignored.
    for (const auto &t : l.turnouts)
        if (wanted.contains(t.node))
            turnout_at_.try_emplace(t.node, &t);
    for (const auto &te : l.track_ends)
        if (!te.buffer)
            open_track_end_.try_emplace(te.node, true);
    // End a is offered before end b, so an edge that starts and ends at one node answers with its
    // end a.
    for (const auto &e : l.edges) {
        if (wanted.contains(e.a))
            first_end_at_.try_emplace(e.a, EdgeEnd{e.id, End::A});
        if (wanted.contains(e.b))
            first_end_at_.try_emplace(e.b, EdgeEnd{e.id, End::B});
    }
    // The edges the ends name, and their nodes.
    std::unordered_set<std::string_view> wanted_edges;
    for (const auto &[node, end] : first_end_at_)
        wanted_edges.insert(end.edge);
    for (const auto &[node, t] : turnout_at_)
        for (const Leg &g : t->legs)
            wanted_edges.insert(g.end.edge);
    std::unordered_set<std::string_view> wanted_nodes;
    for (const auto &e : l.edges) {
        // Of edges sharing an id only the first is kept, and only its nodes are wanted.
        if (wanted_edges.contains(e.id) && edges_.try_emplace(e.id, &e).second) {
            wanted_nodes.insert(e.a);
            wanted_nodes.insert(e.b);
        }
    }
    for (const auto &n : l.nodes)
        if (wanted_nodes.contains(n.id))
            nodes_.try_emplace(n.id, &n);
}

const Edge *OpenEndIndex::edge(std::string_view id) const {
    auto it = edges_.find(id);
    return it == edges_.end() ? nullptr : it->second;
}

std::optional<EdgeEnd> OpenEndIndex::open_end_at(std::string_view node) const {
    if (auto t = turnout_at_.find(node); t != turnout_at_.end()) {
        const Turnout &tu = *t->second;
        // A turnout that already has its toe leaves nothing open here, even if a track end is
        // recorded at the node.
        if (tu.toe || tu.legs.empty())
            return std::nullopt;
        // The first leg on a straight edge gives the end; with none straight, the first leg does.
        for (const Leg &g : tu.legs) {
            const Edge *e = edge(g.end.edge);
            if (e && std::holds_alternative<Straight>(e->geometry))
                return g.end;
        }
        return tu.legs.front().end;
    }
    if (!open_track_end_.contains(node))
        return std::nullopt;
    auto it = first_end_at_.find(node);
    if (it == first_end_at_.end())
        return std::nullopt;
    return it->second;
}

const Node *OpenEndIndex::end_node(const EdgeEnd &end) const {
    const Edge *e = edge(end.edge);
    if (!e)
        return nullptr;
    auto n = nodes_.find(e->node_at(end.end));
    return n == nodes_.end() ? nullptr : n->second;
}

std::optional<EndPose> OpenEndIndex::end_pose(const EdgeEnd &end) const {
    const Node *node = end_node(end);
    if (!node)
        return std::nullopt;
    // The edge can be dereferenced: `end_node` gives a node only after finding that edge.
    return EndPose{node->pos.x, node->pos.y, heading_out(*edge(end.edge), end.end), node->pos.z};
}

double OpenEndIndex::heading_out(const Edge &e, End end) {
    // At end a the pose points into the track, so it is turned about; the sum is not reduced, so
    // 270 becomes 450.
    return end == End::B ? pose_at(e.geometry, e.length_mm).heading : pose_at(e.geometry, 0).heading + 180.0;
}

} // namespace cv::edit::detail
