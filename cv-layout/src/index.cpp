/*
 * Resolves the string ids that link a layout's records into list positions, and answers questions
 * about connections, pieces, sections and nearest edges. LayoutIds finds the first record with an
 * id and can fall back to the list itself. LayoutIndex is strict: its build fails on an unknown
 * node or edge name, and its vectors run parallel to the layout's lists, so later queries work on
 * positions alone and hold only for the layout as it was built. The free functions at the end read
 * the layout directly and keep nothing between calls.
 */
#include "cv/layout/index.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/layout/file/codecs.hpp"

namespace cv {

namespace {

// On a duplicate id the last record wins: ids p, q, p give p position 2, where first_ids below
// gives 0.
IdMap map_ids(const auto &list) {
    IdMap m;
    m.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        m.insert_or_assign(list[i].id, i);
    return m;
}

std::optional<std::size_t> lookup(const IdMap &m, std::string_view id) {
    return m.find(id);
}

} // namespace

namespace {

IdMap first_ids(const auto &list) {
    IdMap m;
    m.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        m.emplace(list[i].id, i);
    return m;
}

// The position of the first record with the id: by the map while it
// describes `list`, else by walking the list.
template <class V>
std::optional<std::size_t> first_index(const IdMap &m, std::size_t count, const V &list,
                                       std::string_view id) {
    // Equal counts are taken to mean that the map still describes the list, so a miss here is
    // final and costs no walk. Renaming a record in place keeps the count, so the ids need
    // building again after it.
    if (count == list.size()) {
        const std::optional<std::size_t> i = m.find(id);
        if (!i)
            return std::nullopt;
        // A removal followed by an insertion keeps the count but can shift positions, so a hit is
        // checked against the record; a stale one falls through to the walk.
        if (*i < list.size() && list[*i].id == id)
            return i;
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return std::nullopt;
}

template <class V>
auto first_record(const IdMap &m, std::size_t count, const V &list, std::string_view id)
    -> decltype(&list.front()) {
    const std::optional<std::size_t> i = first_index(m, count, list, id);
    return i ? &list[*i] : nullptr;
}

} // namespace

LayoutIds LayoutIds::build(const Layout &l) {
    LayoutIds x;
    x.edges = first_ids(l.edges);
    x.nodes = first_ids(l.nodes);
    x.sections = first_ids(l.sections);
    x.blocks = first_ids(l.blocks);
    x.edge_count = l.edges.size();
    x.node_count = l.nodes.size();
    x.section_count = l.sections.size();
    x.block_count = l.blocks.size();
    return x;
}

std::optional<std::size_t> LayoutIds::edge_index(const Layout &l, std::string_view id) const {
    return first_index(edges, edge_count, l.edges, id);
}
std::optional<std::size_t> LayoutIds::node_index(const Layout &l, std::string_view id) const {
    return first_index(nodes, node_count, l.nodes, id);
}
const Edge *LayoutIds::edge(const Layout &l, std::string_view id) const {
    return first_record(edges, edge_count, l.edges, id);
}
const Node *LayoutIds::node(const Layout &l, std::string_view id) const {
    return first_record(nodes, node_count, l.nodes, id);
}
const Section *LayoutIds::section(const Layout &l, std::string_view id) const {
    return first_record(sections, section_count, l.sections, id);
}
const Block *LayoutIds::block(const Layout &l, std::string_view id) const {
    return first_record(blocks, block_count, l.blocks, id);
}

// The id maps come first, since edges resolve through the node map and turnouts through both the
// node and edge maps. The first unknown name ends the build with a message, so a returned index
// holds only positions that exist in `l`.
Result<LayoutIndex> LayoutIndex::build(const Layout &l) {
    LayoutIndex x;
    x.node_by_id = map_ids(l.nodes);
    x.edge_by_id = map_ids(l.edges);
    x.turnout_by_id = map_ids(l.turnouts);

    x.node_ends.resize(l.nodes.size());
    x.edge_nodes.reserve(l.edges.size());
    x.edge_lengths.reserve(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        auto a = lookup(x.node_by_id, e.a), b = lookup(x.node_by_id, e.b);
        if (!a)
            return fail(
                fmt::format("edge {} names node {} at end A, which does not exist", e.id, e.a));
        if (!b)
            return fail(
                fmt::format("edge {} names node {} at end B, which does not exist", e.id, e.b));
        x.edge_nodes.emplace_back(*a, *b);
        // An edge with both ends on the same node is listed there twice, once per end.
        x.node_ends[*a].push_back({i, End::A});
        x.node_ends[*b].push_back({i, End::B});
        x.edge_lengths.push_back(e.length_mm);
    }

    x.node_turnout.assign(l.nodes.size(), std::nullopt);
    x.node_turnouts.resize(l.nodes.size());
    x.turnout_toe.reserve(l.turnouts.size());
    x.turnout_legs.reserve(l.turnouts.size());
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        auto n = lookup(x.node_by_id, t.node);
        if (!n)
            return fail(
                fmt::format("turnout {} stands on node {}, which does not exist", t.id, t.node));
        // Where several turnouts share a node, node_turnout keeps the last one, while
        // node_turnouts lists them all in layout order.
        x.node_turnout[*n] = i;
        x.node_turnouts[*n].push_back(i);
        // `leg` is null for the toe; the message is built only on failure.
        auto resolve = [&](const EdgeEnd &ee, const Leg *leg) -> Result<EndRef> {
            auto e = lookup(x.edge_by_id, ee.edge);
            if (!e)
                return fail(fmt::format(
                    "turnout {} {} names edge {} (end {}), which does not exist", t.id,
                    leg ? "leg " + leg->name : std::string("toe"), ee.edge, json::name(ee.end)));
            return EndRef{*e, ee.end};
        };
        if (t.toe) {
            CV_ASSIGN_OR_RETURN(EndRef toe, resolve(*t.toe, nullptr));
            x.turnout_toe.push_back(toe);
        } else {
            x.turnout_toe.push_back(std::nullopt);
        }
        std::vector<EndRef> legs;
        legs.reserve(t.legs.size());
        for (const Leg &leg : t.legs) {
            CV_ASSIGN_OR_RETURN(EndRef r, resolve(leg.end, &leg));
            legs.push_back(r);
        }
        x.turnout_legs.push_back(std::move(legs));
    }
    return x;
}

// Compares, in list order, just the fields that build stores or resolves. Leg names are left out
// because build uses them only in failure messages.
bool LayoutIndex::builds_same(const Layout &a, const Layout &b) {
    if (a.nodes.size() != b.nodes.size() || a.edges.size() != b.edges.size() ||
        a.turnouts.size() != b.turnouts.size())
        return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i)
        if (a.nodes[i].id != b.nodes[i].id)
            return false;
    for (std::size_t i = 0; i < a.edges.size(); ++i) {
        const Edge &x = a.edges[i], &y = b.edges[i];
        // Lengths are compared by their bits, so an unchanged NaN length counts as equal, while
        // 0.0 and -0.0 count as different.
        if (x.id != y.id || x.a != y.a || x.b != y.b ||
            std::bit_cast<std::uint64_t>(x.length_mm) != std::bit_cast<std::uint64_t>(y.length_mm))
            return false;
    }
    for (std::size_t i = 0; i < a.turnouts.size(); ++i) {
        const Turnout &x = a.turnouts[i], &y = b.turnouts[i];
        if (x.id != y.id || x.node != y.node || x.toe != y.toe || x.legs.size() != y.legs.size())
            return false;
        for (std::size_t k = 0; k < x.legs.size(); ++k)
            if (x.legs[k].end != y.legs[k].end)
                return false;
    }
    return true;
}

std::optional<std::size_t> LayoutIndex::edge(std::string_view id) const {
    return lookup(edge_by_id, id);
}
std::optional<std::size_t> LayoutIndex::node(std::string_view id) const {
    return lookup(node_by_id, id);
}
std::optional<std::size_t> LayoutIndex::turnout(std::string_view id) const {
    return lookup(turnout_by_id, id);
}

std::size_t LayoutIndex::node_at(EndRef e) const {
    CV_CHECK(e.edge < edge_nodes.size(), "edge position outside the layout index");
    const auto &[a, b] = edge_nodes[e.edge];
    return e.end == End::A ? a : b;
}

// The list includes `e` itself. A position outside the index gives an empty list, static so that
// the returned reference stays valid.
const std::vector<EndRef> &LayoutIndex::ends_at(EndRef e) const {
    static const std::vector<EndRef> none;
    if (e.edge >= edge_nodes.size())
        return none;
    return node_ends[node_at(e)];
}

namespace {

enum class Role : std::uint8_t { Free, Leg, Toe };

struct RoleAt {
    Role role = Role::Free;
    std::size_t turnout = 0;
};

// Turnouts are tried in layout order and the first that lists the end decides, its legs before its
// toe. An open toe matches no end.
RoleAt role_of(const LayoutIndex &x, std::size_t node, EndRef e) {
    for (std::size_t t : x.node_turnouts[node]) {
        const auto &legs = x.turnout_legs[t];
        if (std::find(legs.begin(), legs.end(), e) != legs.end())
            return {Role::Leg, t};
        if (x.turnout_toe[t] == e)
            return {Role::Toe, t};
    }
    return {};
}

} // namespace

// Only the node of `from` is looked up, so the caller must pass two ends that meet there. For a
// turnout with toe T and legs L1 and L2, T to L1 and L1 to T pass, but L1 to L2 does not.
bool LayoutIndex::can_pass(EndRef from, EndRef to) const {
    if (from.edge >= edge_nodes.size() || to.edge >= edge_nodes.size())
        return false;
    std::size_t node = node_at(from);
    if (node_turnouts[node].empty())
        return true;
    RoleAt x = role_of(*this, node, from), y = role_of(*this, node, to);
    auto has_toe = [this](std::size_t t) { return turnout_toe[t].has_value(); };
    switch (x.role) {
    case Role::Toe:
        return y.role == Role::Free || y.turnout == x.turnout;
    case Role::Leg:
        switch (y.role) {
        case Role::Leg:
            // Legs of two different turnouts connect only while both toes are open: the shared
            // node then serves as the toe of each.
            return y.turnout != x.turnout && !has_toe(x.turnout) && !has_toe(y.turnout);
        case Role::Toe:
            return y.turnout == x.turnout;
        case Role::Free:
            return !has_toe(x.turnout);
        }
        return false;
    case Role::Free:
        // A free end reaches a leg only if that turnout's toe is open, which mirrors the Leg to
        // Free case above, so both directions give the same answer.
        return y.role != Role::Leg || !has_toe(y.turnout);
    }
    return false;
}

std::vector<std::string> piece_edges(const Layout &l, std::string_view edge_id) {
    const Edge *e = edge_by_id(l, edge_id);
    if (!e)
        return {};
    if (e->is_flex())
        return {std::string(edge_id)};
    std::vector<std::string> out;
    for (const Edge &o : l.edges)
        if (!o.is_flex() && o.source.plan == e->source.plan && o.source.index == e->source.index)
            out.push_back(o.id);
    return out;
}

namespace {

// The views point into the layout's strings, so a key must not outlive them. The ordering serves
// the std::map in piece_turnouts_each.
struct PieceKey {
    std::string_view plan;
    std::size_t index;
    std::optional<std::string_view> prefix;
    auto operator<=>(const PieceKey &) const = default;
};

// The first edge with each id, so that the keys of all turnouts cost one
// pass over the edges rather than one per turnout.
using EdgeIndex = std::unordered_map<std::string_view, const Edge *>;

EdgeIndex index_edges(const Layout &l) {
    EdgeIndex out;
    out.reserve(l.edges.size());
    for (const Edge &e : l.edges)
        out.emplace(e.id, &e);
    return out;
}

// The first leg alone identifies the turnout: its edge gives plan and index, and the part of its
// name before the first dot separates turnouts within one piece. A leg named "a.left" gives prefix
// "a"; "left" gives none, which differs from an empty prefix. Without legs or a known first edge
// there is no key.
std::optional<PieceKey> piece_key(const EdgeIndex &edges, const Turnout &t) {
    if (t.legs.empty())
        return std::nullopt;
    auto found = edges.find(t.legs[0].end.edge);
    const Edge *e = found == edges.end() ? nullptr : found->second;
    if (!e)
        return std::nullopt;
    std::string_view name = t.legs[0].name;
    auto dot = name.find('.');
    std::optional<std::string_view> prefix;
    if (dot != std::string_view::npos)
        prefix = name.substr(0, dot);
    return PieceKey{e->source.plan, e->source.index, prefix};
}

} // namespace

std::vector<std::string> piece_turnouts(const Layout &l, std::string_view turnout_id) {
    const Turnout *t = turnout_by_id(l, turnout_id);
    if (!t)
        return {};
    const EdgeIndex edges = index_edges(l);
    auto key = piece_key(edges, *t);
    // From here on `key` holds a value, so it never equals the missing key of another turnout.
    if (!key)
        return {std::string(turnout_id)};
    std::vector<std::string> out;
    for (const Turnout &o : l.turnouts)
        if (piece_key(edges, o) == key)
            out.push_back(o.id);
    return out;
}

std::vector<std::vector<std::string>> piece_turnouts_each(const Layout &l) {
    const EdgeIndex edges = index_edges(l);
    std::unordered_map<std::string_view, std::size_t> first_with_id;
    std::vector<std::optional<PieceKey>> keys(l.turnouts.size());
    std::map<PieceKey, std::vector<std::string>> members;
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        first_with_id.emplace(l.turnouts[i].id, i);
        keys[i] = piece_key(edges, l.turnouts[i]);
        if (keys[i])
            members[*keys[i]].push_back(l.turnouts[i].id);
    }
    std::vector<std::vector<std::string>> out(l.turnouts.size());
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        // Turnouts with a duplicate id take the key of the first one, so equal ids share a group.
        // Neither `at` can miss, as the loop above entered every id and every key.
        const std::optional<PieceKey> &key = keys[first_with_id.at(l.turnouts[i].id)];
        out[i] = key ? members.at(*key) : std::vector<std::string>{l.turnouts[i].id};
    }
    return out;
}

const Section *section_at(const Layout &l, std::string_view edge_id, double offset_mm) {
    for (const Section &s : l.sections)
        for (const Interval &iv : s.intervals) {
            if (iv.edge != edge_id)
                continue;
            // A NaN end takes the other end's value, shrinking the interval to a point; with both
            // NaN the comparison below fails and nothing matches. Ends may come in either order:
            // 300 to 100 covers 100 to 300, with 1e-6 of slack on each side.
            double f = std::isnan(iv.from_mm) ? iv.to_mm : iv.from_mm;
            double t = std::isnan(iv.to_mm) ? iv.from_mm : iv.to_mm;
            double lo = std::min(f, t), hi = std::max(f, t);
            if (lo - 1e-6 <= offset_mm && offset_mm <= hi + 1e-6)
                return &s;
        }
    return nullptr;
}

std::optional<NearestEdge> nearest_edge(const Layout &l, double x, double y, double max_distance) {
    std::optional<NearestEdge> best;
    for (const Edge &e : l.edges) {
        Projection p = project(e.geometry, {x, y});
        // std::clamp needs an upper bound not below the lower one, so a negative or NaN length
        // counts as 0. With length 500, an `along` of 520 becomes 500.
        double len = e.length_mm >= 0 ? e.length_mm : 0.0;
        double t = std::clamp(p.along, 0.0, len);
        // Written as a negation so that a NaN distance is rejected too. Among equally near edges,
        // the strict comparison below keeps the earlier one.
        if (!(p.distance <= max_distance))
            continue;
        if (!best || p.distance < best->distance_mm)
            best = NearestEdge{e.id, t, p.distance};
    }
    return best;
}

} // namespace cv
