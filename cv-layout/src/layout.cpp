/*
 * Holds the basic operations on a layout: lookup by id, fitting edge ends to their nodes, points
 * along an edge, decoder address allocation and the nodes at tables. Lookups by id scan a list and
 * return pointers into it, while the functions that resolve many references build a map once or
 * use a prepared index. Both ways of fitting edge ends share one template and differ only in how
 * they find a node's position.
 */
#include "cv/layout/layout.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/layout/decoder_addresses.hpp"
#include "cv/layout/fit_ends.hpp"

namespace cv {

// Copy, move and comparison are memberwise, so two layouts are equal only if their lists hold
// equal elements in the same order.
Layout::Layout(const Layout &) = default;
Layout::Layout(Layout &&) noexcept = default;
Layout &Layout::operator=(const Layout &) = default;
Layout &Layout::operator=(Layout &&) noexcept = default;
Layout::~Layout() = default;
bool Layout::operator==(const Layout &) const = default;

Layout new_layout(std::string name) {
    Layout l;
    l.name = std::move(name);
    return l;
}

namespace {

// The first match wins when an id is repeated, and null means no match. A const list yields a
// pointer to const. The pointer dangles once the list reallocates.
template <class V> auto first_with_id(V &list, std::string_view id) -> decltype(&list.front()) {
    for (auto &x : list)
        if (x.id == id)
            return &x;
    return nullptr;
}

} // namespace

const Node *node_by_id(const Layout &l, std::string_view id) {
    return first_with_id(l.nodes, id);
}
Node *node_by_id(Layout &l, std::string_view id) {
    return first_with_id(l.nodes, id);
}
const Edge *edge_by_id(const Layout &l, std::string_view id) {
    return first_with_id(l.edges, id);
}
Edge *edge_by_id(Layout &l, std::string_view id) {
    return first_with_id(l.edges, id);
}
const Turnout *turnout_by_id(const Layout &l, std::string_view id) {
    return first_with_id(l.turnouts, id);
}
Turnout *turnout_by_id(Layout &l, std::string_view id) {
    return first_with_id(l.turnouts, id);
}
const Section *section_by_id(const Layout &l, std::string_view id) {
    return first_with_id(l.sections, id);
}
const PointSensor *point_sensor_by_id(const Layout &l, std::string_view id) {
    return first_with_id(l.point_sensors, id);
}

bool has_guide_edges(const Layout &l) {
    return std::any_of(l.edges.begin(), l.edges.end(), [](const Edge &e) { return e.guide; });
}

namespace {

// `node_pos(i, end)`: the position of the node at that end of edge `i`, if
// any.
template <class NodePos>
std::vector<std::optional<EndShift>> fit_edge_ends_by(const Layout &l, NodePos &&node_pos) {
    // One slot per edge, in edge order; an empty slot means the edge gets no shift.
    std::vector<std::optional<EndShift>> shifts(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        const std::optional<Vec2> a = node_pos(i, End::A), b = node_pos(i, End::B);
        if (!a || !b)
            continue;
        Vec2 start = pose_at(e.geometry, 0).pos;
        Vec2 end = pose_at(e.geometry, length(e.geometry)).pos;
        Vec2 sa = *a - start, sb = *b - end;
        double la = sa.length(), lb = sb.length();
        // Both ends must be within 10 of their nodes and at least one off by more than 1e-6.
        // Distances 3 and 0 give a shift, 3 and 12 give none, and neither do two ends already in
        // place. A NaN distance fails the test too.
        if (la <= 10.0 && lb <= 10.0 && (la > 1e-6 || lb > 1e-6))
            shifts[i] = EndShift{sa, sb};
    }
    return shifts;
}

} // namespace

std::vector<std::optional<EndShift>> fit_edge_ends(const Layout &l) {
    // Of a repeated id the later node's position stays.
    std::unordered_map<std::string_view, Vec2> pos;
    pos.reserve(l.nodes.size());
    for (const Node &n : l.nodes)
        pos[n.id] = n.pos.xy();
    return fit_edge_ends_by(l, [&](std::size_t i, End end) -> std::optional<Vec2> {
        auto it = pos.find(end == End::A ? l.edges[i].a : l.edges[i].b);
        if (it == pos.end())
            return std::nullopt;
        return it->second;
    });
}

std::vector<std::optional<EndShift>> fit_edge_ends(const Layout &l, const LayoutIndex &index) {
    // The index found each edge's nodes when it was built: no id is looked
    // up again.
    if (index.edge_nodes.size() == l.edges.size()) {
        // A node number past the end of the list counts as no node, which leaves the edge without
        // a shift.
        return fit_edge_ends_by(l, [&](std::size_t i, End end) -> std::optional<Vec2> {
            const std::size_t n = end == End::A ? index.edge_nodes[i].first : index.edge_nodes[i].second;
            if (n >= l.nodes.size())
                return std::nullopt;
            return l.nodes[n].pos.xy();
        });
    }
    // The index's edge table does not match the edge count here, so nodes are found by id through
    // the index.
    return fit_edge_ends_by(l, [&](std::size_t i, End end) -> std::optional<Vec2> {
        const std::optional<std::size_t> n = index.node(end == End::A ? l.edges[i].a : l.edges[i].b);
        if (!n || *n >= l.nodes.size())
            return std::nullopt;
        return l.nodes[*n].pos.xy();
    });
}

std::optional<Vec2> point_along(const Layout &l, std::string_view edge_id, double s,
                                double offset) {
    const Edge *e = edge_by_id(l, edge_id);
    if (!e)
        return std::nullopt;
    // A negative or NaN length is outside the data model; clamp into [0, 0] then.
    double len = e->length_mm >= 0 ? e->length_mm : 0.0;
    // A distance past either end gives that end: 120 on a 100 mm edge is taken as 100. The offset
    // is measured at right angles to the track, and its sign picks the side.
    Pose p = e->pose_at(std::clamp(s, 0.0, len));
    return p.pos + offset * dir(p.heading + 90.0);
}

std::uint16_t highest_port(const Layout &l, std::uint16_t start) {
    const std::set<std::uint16_t> used = used_decoder_addresses(l);
    // The set is ordered, so its last element is the highest address; the start value acts as a
    // floor.
    return used.empty() ? start : std::max(start, *used.rbegin());
}

// Hands out a consecutive run above the highest address in use and leaves gaps below it unfilled:
// with 3 and 7 in use, a count of 2 gives 8 and 9. An empty layout starts at 1.
Result<std::vector<std::uint16_t>> next_free_ports(const Layout &l, std::uint16_t count) {
    unsigned m = highest_port(l, 0);
    // The sum is unsigned int, so it cannot wrap at 16 bits: highest 65530 with a count of 6 makes
    // 65536 and fails, while 5 still fits.
    if (m + count > 65535u)
        return fail(fmt::format("no {} free decoder addresses: the highest address in use is {}, "
                                "so only {} are left up to 65535",
                                count, m, 65535u - m));
    std::vector<std::uint16_t> out;
    out.reserve(count);
    for (unsigned i = 1; i <= count; ++i)
        out.push_back(static_cast<std::uint16_t>(m + i));
    return out;
}

std::set<std::string> table_nodes(const Layout &l) {
    std::set<std::string> out;
    if (l.tables.empty())
        return out;
    // First edge with each id, as `edge_by_id` answers: a table may list
    // thousands of tracks.
    std::unordered_map<std::string_view, const Edge *> first;
    first.reserve(l.edges.size());
    for (const Edge &e : l.edges)
        first.try_emplace(e.id, &e);
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions)
            if (auto it = first.find(p.edge); it != first.end()) {
                // Both end nodes go in, and the set absorbs nodes shared by several tracks.
                // Positions naming an unknown edge are skipped.
                out.insert(it->second->a);
                out.insert(it->second->b);
            }
    return out;
}

} // namespace cv
