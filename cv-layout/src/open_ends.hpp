#pragma once
// The open-end lookups of one layout, built once, for searches that would
// otherwise scan the layout's lists for every end.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cv/layout/geom.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv {

// The open-end lookups of one layout, built once: `open_end_nodes`,
// `open_end_at`, `end_pose` and the piece key, each with the first match in
// list order as the scans answer. The tables hold list positions; a gap
// search builds them on every frame of the editor, so they are flat
// (`IdMap`) rather than a node per id.
struct OpenEnds {
    const Layout &l;
    IdMap edge, node, turnout; // the first edge, node record, turnout with that id or node
    IdMap first_end;           // node id -> 2 × edge position, + 1 for end B
    IdMap open_track_end;      // nodes of non-buffer track ends
    std::vector<char> turnout_shared; // by the first turnout at a node: another id stands there too

    explicit OpenEnds(const Layout &lay) : l(lay) {
        edge.reserve(l.edges.size());
        first_end.reserve(l.nodes.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const Edge &e = l.edges[i];
            edge.emplace(e.id, i);
            first_end.emplace(e.a, 2 * i);
            first_end.emplace(e.b, 2 * i + 1);
        }
        node.reserve(l.nodes.size());
        for (std::size_t i = 0; i < l.nodes.size(); ++i)
            node.emplace(l.nodes[i].id, i);
        index_turnouts_and_ends();
    }
    // With the edge, node and first-end maps given, which must be what the
    // constructor above builds for `lay`: a gap search kept across edits
    // brings its own up to date with the run of the lists an edit changed.
    OpenEnds(const Layout &lay, IdMap kept_edge, IdMap kept_node, IdMap kept_first_end)
        : l(lay), edge(std::move(kept_edge)), node(std::move(kept_node)), first_end(std::move(kept_first_end)) {
        index_turnouts_and_ends();
    }

    void index_turnouts_and_ends() {
        turnout_shared.assign(l.turnouts.size(), 0);
        for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
            const Turnout &t = l.turnouts[i];
            const std::size_t first = turnout.emplace(t.node, i);
            if (first != i && l.turnouts[first].id != t.id)
                turnout_shared[first] = 1;
        }
        open_track_end.reserve(l.track_ends.size());
        for (const TrackEnd &te : l.track_ends)
            if (!te.buffer)
                open_track_end.emplace(te.node, 0);
    }

    // The position of the first edge with that id, if any.
    std::optional<std::size_t> edge_index(std::string_view id) const { return edge.find(id); }

    const Edge *edge_by(std::string_view id) const {
        auto i = edge.find(id);
        return i ? &l.edges[*i] : nullptr;
    }

    std::vector<std::string_view> nodes() const {
        std::vector<std::string_view> out;
        for (const TrackEnd &te : l.track_ends)
            if (!te.buffer)
                out.push_back(te.node);
        for (const Turnout &t : l.turnouts)
            if (!t.toe && !turnout_shared[*turnout.find(t.node)])
                out.push_back(t.node);
        return out;
    }

    // An open end with the position of the first edge with its id, none
    // when no edge has it (a turnout's leg may name a missing edge).
    struct On {
        EdgeEnd end;
        std::optional<std::size_t> edge;
    };
    std::optional<On> open_end_on(std::string_view n) const {
        if (auto i = turnout.find(n)) {
            const Turnout &t = l.turnouts[*i];
            if (t.toe || t.legs.empty())
                return std::nullopt;
            for (const Leg &g : t.legs) {
                auto k = edge_index(g.end.edge);
                if (k && std::holds_alternative<Straight>(l.edges[*k].geometry))
                    return On{g.end, k};
            }
            return On{t.legs.front().end, edge_index(t.legs.front().end.edge)};
        }
        if (!open_track_end.contains(n))
            return std::nullopt;
        if (auto k = first_end.find(n)) {
            // With no id repeated, the edge there is the first with its id.
            const std::size_t i = *k / 2;
            return On{EdgeEnd{l.edges[i].id, *k % 2 == 0 ? End::A : End::B},
                      unique_edge_ids() ? std::optional<std::size_t>(i) : edge_index(l.edges[i].id)};
        }
        return std::nullopt;
    }

    std::optional<EdgeEnd> open_end(std::string_view n) const {
        auto on = open_end_on(n);
        if (!on)
            return std::nullopt;
        return std::move(on->end);
    }

    bool unique_edge_ids() const { return edge.size() == l.edges.size(); }

    std::optional<EndPose> pose(const EdgeEnd &end) const {
        auto i = edge_index(end.edge);
        if (!i)
            return std::nullopt;
        return pose_on(end, *i);
    }
    // `pose` of an end on the edge at `edge`, the first with the end's id.
    std::optional<EndPose> pose_on(const EdgeEnd &end, std::size_t edge_at) const {
        const Edge *e = &l.edges[edge_at];
        auto n = node.find(e->node_at(end.end));
        if (!n)
            return std::nullopt;
        double heading = end.end == End::B ? pose_at(e->geometry, e->length_mm).heading
                                           : pose_at(e->geometry, 0).heading + 180.0;
        const Vec3 p = l.nodes[*n].pos;
        return EndPose{p.x, p.y, heading, p.z};
    }

    std::string piece(const EdgeEnd &end) const {
        const Edge *e = edge_by(end.edge);
        if (!e)
            return end.edge;
        if (auto p = plan_piece(*e))
            return p->fmt();
        return e->id;
    }
};

} // namespace cv
