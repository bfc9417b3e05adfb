/*
 * Groups edge ends by the node they meet at, finds the middle of the edge a table position names,
 * and fades an edge's colour towards those held for its nodes. The index in each grouped entry
 * counts in l.edges, so it holds only while that list keeps its order. colour_at and
 * differs_at_ends treat a node without an entry as having the edge's own colour.
 */
#include "cv/layout/file/node_blend.hpp"

#include <algorithm>
#include <cmath>

#include "cv/layout/layout.hpp"

namespace cv {

EdgeEndsByNode edge_ends_by_node(const Layout &l) {
    EdgeEndsByNode out;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        out[l.edges[i].a].emplace_back(i, End::A);
        out[l.edges[i].b].emplace_back(i, End::B);
    }
    return out;
}

EdgeEndsByNode edge_ends_by_node(const Layout &l, bool Edge::*flag) {
    EdgeEndsByNode out;
    for (const Edge &e : l.edges)
        if (e.*flag) {
            // Indexing alone creates the empty entry. The second walk fills only keys that exist,
            // so unflagged edges meeting at these nodes are listed too.
            out[e.a];
            out[e.b];
        }
    if (out.empty())
        return out;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (auto it = out.find(l.edges[i].a); it != out.end())
            it->second.emplace_back(i, End::A);
        if (auto it = out.find(l.edges[i].b); it != out.end())
            it->second.emplace_back(i, End::B);
    }
    return out;
}

std::optional<Vec2> table_position_point(const std::vector<TablePosition> &positions,
                                         const std::vector<Edge> &edges, std::size_t index) {
    if (index >= positions.size() || edges.empty())
        return std::nullopt;
    auto it = std::find_if(edges.begin(), edges.end(),
                           [&](const Edge &e) { return e.id == positions[index].edge; });
    if (it == edges.end())
        return std::nullopt;
    return it->pose_at(it->length_mm / 2).pos;
}

Colour NodeColourBlend::colour_at(const Edge &e, const Colour &own, double s) const {
    // Written as a negation so that a NaN width also gives the plain colour, and the divisions
    // below never see zero.
    if (!(blend_mm > 0))
        return own;
    // Each weight falls from 1 at its end to 0 at blend_mm: with length 100, width 40 and s 10, wa
    // is 0.75 and wb is 0.
    double wa = std::max(0.0, 1 - s / blend_mm);
    double wb = std::max(0.0, 1 - (e.length_mm - s) / blend_mm);
    auto held = [&](const std::string &node) {
        auto it = colours.find(node);
        return it == colours.end() ? own : it->second;
    };
    Colour ca = held(e.a);
    Colour cb = held(e.b);
    Colour out;
    // On an edge shorter than twice blend_mm both weights can apply at once and their sum pass 1,
    // hence the clamp.
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = std::clamp(own[k] + wa * (ca[k] - own[k]) + wb * (cb[k] - own[k]), 0.0, 1.0);
    return out;
}

bool NodeColourBlend::differs_at_ends(const Edge &e, const Colour &own) const {
    if (!(blend_mm > 0) || colours.empty())
        return false;
    auto differs = [&](const std::string &node) {
        auto it = colours.find(node);
        if (it == colours.end())
            return false;
        for (std::size_t k = 0; k < 3; ++k)
            if (std::fabs(it->second[k] - own[k]) > 0.000001)
                return true;
        return false;
    };
    return differs(e.a) || differs(e.b);
}

} // namespace cv
