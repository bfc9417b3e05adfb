#pragma once
// A read-only snapshot of one layout's track graph, built in one pass, for
// everything that walks the track. Positions are indices into the layout's
// `nodes`, `edges` and `turnouts` as they were when the index was built; the
// index holds no reference into the layout, but describes it only as it
// was: after any change the caller builds a new one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

struct EndRef {
    std::size_t edge = 0;
    End end = End::A;
    bool operator==(const EndRef &) const = default;
};

struct LayoutIndex {
    std::vector<std::pair<std::size_t, std::size_t>> edge_nodes; // node of end A, of end B
    std::vector<double> edge_lengths;
    // Per node, every edge end meeting it: edges in layout order, A before B;
    // an edge with both ends at one node is listed twice.
    std::vector<std::vector<EndRef>> node_ends;
    std::vector<std::optional<std::size_t>> node_turnout; // last turnout at the node
    std::vector<std::vector<std::size_t>> node_turnouts;
    std::vector<std::optional<EndRef>> turnout_toe;
    std::vector<std::vector<EndRef>> turnout_legs;
    // Of two records sharing an id, the later position.
    IdMap edge_by_id;
    IdMap node_by_id;
    IdMap turnout_by_id;

    // Fails, naming the object, when an edge names a missing node or a
    // turnout a missing node or edge.
    static Result<LayoutIndex> build(const Layout &l);
    // `build` gives the same index for both: the records it reads (the
    // nodes' ids, the edges' ids, ends and lengths to the bit, the turnouts'
    // ids, nodes, toes and legs' ends) are the same in both, in the same
    // order. A move or a turn of track changes none of them.
    static bool builds_same(const Layout &a, const Layout &b);

    bool operator==(const LayoutIndex &) const = default;

    std::optional<std::size_t> edge(std::string_view id) const;
    std::optional<std::size_t> node(std::string_view id) const;
    std::optional<std::size_t> turnout(std::string_view id) const;

    std::size_t node_at(EndRef e) const;
    // Every end at the node of `e`, including `e` itself; empty for an edge
    // position outside the index.
    const std::vector<EndRef> &ends_at(EndRef e) const;
    // Whether a train arriving at a node over `from` may leave it over `to`,
    // by the turnout passing rule. False for positions outside the index.
    bool can_pass(EndRef from, EndRef to) const;
};

// The positions of a layout's edges, nodes, sections and blocks by id, for
// loops that look up many of them: of two records sharing an id, the
// first, as `edge_by_id` and the other linear searches answer. Built from
// one layout and asked with it again. Where it sees that the layout has
// changed since (another count of records, a record of another id at the
// position found), a lookup falls back to the linear search; a rename it
// cannot see, so its owner builds it again after every change.
struct LayoutIds {
    IdMap edges, nodes, sections, blocks;
    std::size_t edge_count = 0, node_count = 0, section_count = 0, block_count = 0;

    static LayoutIds build(const Layout &l);

    std::optional<std::size_t> edge_index(const Layout &l, std::string_view id) const;
    std::optional<std::size_t> node_index(const Layout &l, std::string_view id) const;
    const Edge *edge(const Layout &l, std::string_view id) const;
    const Node *node(const Layout &l, std::string_view id) const;
    const Section *section(const Layout &l, std::string_view id) const;
    const Block *block(const Layout &l, std::string_view id) const;
};

// Ids of all edges of the placed piece that `edge_id` belongs to, in
// layout order; just the id for flexible track; empty for an unknown id.
std::vector<std::string> piece_edges(const Layout &l, std::string_view edge_id);
// Ids of all turnouts of the same placed piece; just the id for a turnout
// whose piece cannot be told; empty for an unknown id.
std::vector<std::string> piece_turnouts(const Layout &l, std::string_view turnout_id);
// For each turnout, in layout order, what `piece_turnouts` gives for its id:
// one pass for a whole layout instead of one per turnout.
std::vector<std::vector<std::string>> piece_turnouts_each(const Layout &l);
// The first section with an interval on the edge covering the offset (1e-6 mm slack).
const Section *section_at(const Layout &l, std::string_view edge_id, double offset_mm);

struct NearestEdge {
    std::string edge;
    double offset_mm = 0; // clamped to the edge's nominal length
    double distance_mm = 0;
    bool operator==(const NearestEdge &) const = default;
};
// The track nearest to a plan point within `max_distance`; ties go to the earlier edge.
std::optional<NearestEdge> nearest_edge(const Layout &l, double x, double y, double max_distance);

} // namespace cv
