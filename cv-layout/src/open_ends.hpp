#pragma once
// The open-end lookups of one layout, built once, for searches that would
// otherwise scan the layout's lists for every end.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv {

template <class V> using FirstById = std::unordered_map<std::string_view, V>;

// The open-end lookups of one layout, built once: `open_end_nodes`,
// `open_end_at`, `end_pose` and the piece key, each with the first match in
// list order as the scans answer.
struct OpenEnds {
    const Layout &l;
    FirstById<std::size_t> edge, node, turnout;
    FirstById<EdgeEnd> first_end;
    std::unordered_set<std::string_view> open_track_end;
    std::unordered_map<std::string_view, bool> turnout_shared; // another id stands there too

    explicit OpenEnds(const Layout &lay) : l(lay) {
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const Edge &e = l.edges[i];
            edge.try_emplace(e.id, i);
            first_end.try_emplace(e.a, EdgeEnd{e.id, End::A});
            first_end.try_emplace(e.b, EdgeEnd{e.id, End::B});
        }
        for (std::size_t i = 0; i < l.nodes.size(); ++i)
            node.try_emplace(l.nodes[i].id, i);
        for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
            const Turnout &t = l.turnouts[i];
            auto [it, fresh] = turnout.try_emplace(t.node, i);
            auto &shared = turnout_shared[t.node];
            if (!fresh && l.turnouts[it->second].id != t.id)
                shared = true;
        }
        for (const TrackEnd &te : l.track_ends)
            if (!te.buffer)
                open_track_end.insert(te.node);
    }

    const Edge *edge_by(std::string_view id) const {
        auto it = edge.find(id);
        return it == edge.end() ? nullptr : &l.edges[it->second];
    }

    std::vector<std::string_view> nodes() const {
        std::vector<std::string_view> out;
        for (const TrackEnd &te : l.track_ends)
            if (!te.buffer)
                out.push_back(te.node);
        for (const Turnout &t : l.turnouts)
            if (!t.toe && !turnout_shared.at(t.node))
                out.push_back(t.node);
        return out;
    }

    std::optional<EdgeEnd> open_end(std::string_view n) const {
        if (auto it = turnout.find(n); it != turnout.end()) {
            const Turnout &t = l.turnouts[it->second];
            if (t.toe || t.legs.empty())
                return std::nullopt;
            for (const Leg &g : t.legs) {
                const Edge *e = edge_by(g.end.edge);
                if (e && std::holds_alternative<Straight>(e->geometry))
                    return g.end;
            }
            return t.legs.front().end;
        }
        if (!open_track_end.contains(n))
            return std::nullopt;
        if (auto it = first_end.find(n); it != first_end.end())
            return it->second;
        return std::nullopt;
    }

    std::optional<EndPose> pose(const EdgeEnd &end) const {
        const Edge *e = edge_by(end.edge);
        if (!e)
            return std::nullopt;
        auto n = node.find(e->node_at(end.end));
        if (n == node.end())
            return std::nullopt;
        double heading = end.end == End::B ? pose_at(e->geometry, e->length_mm).heading
                                           : pose_at(e->geometry, 0).heading + 180.0;
        const Vec3 p = l.nodes[n->second].pos;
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
