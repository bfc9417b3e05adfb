#pragma once
// Small computations beside the layout file's records: the edge ends that
// meet at each node (tunnels and bridge piers), the plan point of a table
// position, and the blending of track colours towards the colours held for
// the nodes at an edge's ends (the 3-D view softens joints of pieces with
// different ballast or rails over "blend_mm").

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv/layout/control.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

// Node id (borrowed from the edges: the map must not outlive the edge list)
// to the (edge index, end) pairs that meet there, in edge order.
using EdgeEndsByNode = std::map<std::string_view, std::vector<std::pair<std::size_t, End>>>;
EdgeEndsByNode edge_ends_by_node(const Layout &l);
// The same entries, only for the nodes an edge with `flag` set (`Edge::tunnel`,
// `Edge::bridge`) reaches: one pass over the edges and an empty map when no
// edge has it, where the full map has an entry for every node.
EdgeEndsByNode edge_ends_by_node(const Layout &l, bool Edge::*flag);

// Plan point halfway along the edge of position `index` (the first edge with
// that id); none past the last position or when the edge is missing.
std::optional<Vec2> table_position_point(const std::vector<TablePosition> &positions,
                                         const std::vector<Edge> &edges, std::size_t index);

// Red, green, blue, each meant to lie in 0..1.
using Colour = std::array<double, 3>;

struct NodeColourBlend {
    std::unordered_map<std::string, Colour> colours; // by node id
    double blend_mm = 0;

    // The colour at nominal distance `s` from end A: within `blend_mm` of an
    // end it moves linearly to that end's node colour; each component
    // clamped to 0..1.
    Colour colour_at(const Edge &e, const Colour &own, double s) const;
    // Whether blending would change anything on this edge.
    bool differs_at_ends(const Edge &e, const Colour &own) const;
};

} // namespace cv
