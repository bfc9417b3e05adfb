/*
 * Keeps tables by id of a layout's nodes, edges, turnouts and added pieces, so that questions
 * about open ends, near ends, free piece ids and systems need no walk through the layout's lists.
 * The changing methods update the layout and the tables together, and a change made past them
 * would leave the two apart. Changes to track ends are held back until `settle` writes them into
 * the layout. The grid of open ends also lags: changed nodes are noted as stale and placed anew
 * when `close_end_pairs` asks. `begin_change` starts a fresh record of what is appended and which
 * nodes were open, which `opened` compares with the present state.
 */
#include "track_index.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "ops/join.hpp"
#include "cv/edit/routines.hpp"
#include "systems.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::detail {

namespace {

constexpr double kCellMm = 32; // the joining step looks 20 mm around an end

// Without the mark the whole id is returned, as `find` then gives npos: "p12.1" cut at '.' gives
// "p12", and so does "p12".
std::string_view before(std::string_view id, char mark) {
    return id.substr(0, id.find(mark));
}

// The number n of "p<n>" as `next_piece_id` writes it, else 0.
std::size_t canonical_piece_number(std::string_view id) {
    // Leading zeros are refused because `next_piece_id` never writes them: "p12" gives 12, "p07"
    // gives 0. Twenty characters leave room for 19 digits, which fit in 64 bits; the check in the
    // loop covers a narrower `std::size_t`.
    if (id.size() < 2 || id.size() > 20 || id[0] != 'p' || id[1] == '0')
        return 0;
    std::size_t n = 0;
    for (char c : id.substr(1)) {
        if (c < '0' || c > '9')
            return 0;
        const auto d = static_cast<std::size_t>(c - '0');
        if (n > (std::numeric_limits<std::size_t>::max() - d) / 10)
            return 0;
        n = n * 10 + d;
    }
    return n;
}

// Compares nothing but the node, so the stable sorts and merges below keep the ends at one node in
// their given order.
bool by_node(const TrackEnd &a, const TrackEnd &b) {
    return a.node < b.node;
}

template <class V>
const V *find_in(const TextMap<V> &m, std::string_view key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

std::size_t count_in(const TextMap<std::size_t> &m, std::string_view key) {
    const std::size_t *n = find_in(m, key);
    return n ? *n : 0;
}

void bump(TextMap<std::size_t> &m, std::string_view key) {
    auto it = m.find(key);
    if (it == m.end())
        m.emplace(std::string(key), 1);
    else
        ++it->second;
}

// Makes an empty record for an id not seen before. A record may therefore exist for a node or edge
// that is only referred to; its `count` of 0 says that the layout does not have it.
template <class V>
V &entry(TextMap<V> &m, const std::string &key) {
    auto it = m.find(key);
    if (it == m.end())
        it = m.emplace(key, V{}).first;
    return it->second;
}

} // namespace

TrackIndex::TrackIndex(const Layout &l) {
    nodes_.reserve(l.nodes.size() + l.track_ends.size());
    edges_.reserve(l.edges.size());
    for (const Node &n : l.nodes) {
        NodeInfo &info = entry(nodes_, n.id);
        // Of several nodes with one id the first gives the position; the count keeps how many
        // there are.
        if (info.count++ == 0)
            info.pos = n.pos;
        // A node id with a colon also takes the piece id before it: "p7:a" keeps `next_piece_id`
        // from handing out "p7".
        if (n.id.find(':') != std::string::npos)
            count_taken(before(n.id, ':'), 1);
    }
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        EdgeInfo &info = entry(edges_, e.id);
        if (info.count++ == 0)
            info.first = i;
        // Edges are gone through by rising index, A before B, so the list of ends at each node is
        // in order from the start. `open_end_at` takes its first entry and `join_ends` merges two
        // such lists.
        entry(nodes_, e.a).ends.push_back({i, End::A});
        entry(nodes_, e.b).ends.push_back({i, End::B});
        bump(edge_pieces_, before(e.id, '.'));
        count_taken(before(e.id, '.'), 1);
        note_part_number(part_numbers_, e.source.part_no);
    }
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        entry(nodes_, t.node).turnouts.push_back(i);
        bump(turnout_ids_, t.id);
        for (const Leg &g : t.legs) {
            // A turnout with several legs on one edge is listed once. Looking at the last entry is
            // enough, because turnouts are entered by rising index.
            auto &on = entry(edges_, g.end.edge).legs_of;
            if (on.empty() || on.back() != i)
                on.push_back(i);
        }
    }
    for (const TrackEnd &te : l.track_ends)
        if (!te.buffer)
            ++entry(nodes_, te.node).open_track_ends;
    // Remembered so that a list already in order need not be sorted again, and so that open ends
    // can be compared by node name instead of by position.
    base_sorted_ = std::is_sorted(l.track_ends.begin(), l.track_ends.end(), by_node);
    for (const AddedPiece &a : l.plan_edits.added) {
        bump(added_ids_, a.id);
        count_taken(a.id, 1);
        note_part_number(part_numbers_, a.part_no);
        if (std::find(added_systems_.begin(), added_systems_.end(), a.system) == added_systems_.end())
            added_systems_.push_back(a.system);
    }
}

// ---- lookups -------------------------------------------------------------------

const TrackIndex::NodeInfo *TrackIndex::node_info(std::string_view id) const { return find_in(nodes_, id); }

TrackIndex::NodeInfo &TrackIndex::node_info(const std::string &id) { return entry(nodes_, id); }

const Edge *TrackIndex::edge(const Layout &l, std::string_view id) const {
    const EdgeInfo *e = find_in(edges_, id);
    // A turnout leg may have made the record without an edge behind it; then `first` points at
    // nothing of use, hence the check of the count.
    return e && e->count > 0 ? &l.edges[e->first] : nullptr;
}

std::optional<std::string> TrackIndex::end_node(const Layout &l, const EdgeEnd &end) const {
    const Edge *e = edge(l, end.edge);
    if (!e)
        return std::nullopt;
    return e->node_at(end.end);
}

// Open means that no toe is set and no turnout with another id stands at the node. Ids are
// compared, not indices, so entries repeating one id do not close each other.
bool TrackIndex::turnout_open(const Layout &l, std::size_t t) const {
    const Turnout &tu = l.turnouts[t];
    if (tu.toe)
        return false;
    const NodeInfo *at = node_info(tu.node);
    return !at || std::none_of(at->turnouts.begin(), at->turnouts.end(),
                               [&](std::size_t o) { return l.turnouts[o].id != tu.id; });
}

std::size_t TrackIndex::open_turnouts_at(const Layout &l, const NodeInfo &n) const {
    return static_cast<std::size_t>(
        std::count_if(n.turnouts.begin(), n.turnouts.end(), [&](std::size_t t) { return turnout_open(l, t); }));
}

bool TrackIndex::is_open(const Layout &l, const NodeInfo *n) const {
    return n && (n->open_track_ends > 0 || open_turnouts_at(l, *n) > 0);
}

bool TrackIndex::is_open(const Layout &l, std::string_view node) const { return is_open(l, node_info(node)); }

std::optional<EdgeEnd> TrackIndex::open_end_at(const Layout &l, const NodeInfo *n) const {
    if (!n)
        return std::nullopt;
    // A turnout at the node speaks for it: the first one gives its straight leg, or its first leg
    // if none is straight. Once its toe is set the node has no open end here, whatever track ends
    // are noted.
    if (!n->turnouts.empty()) {
        const Turnout &t = l.turnouts[n->turnouts.front()];
        if (t.toe || t.legs.empty())
            return std::nullopt;
        for (const Leg &g : t.legs) {
            const Edge *e = edge(l, g.end.edge);
            if (e && std::holds_alternative<Straight>(e->geometry))
                return g.end;
        }
        return t.legs.front().end;
    }
    if (n->open_track_ends == 0 || n->ends.empty())
        return std::nullopt;
    return EdgeEnd{l.edges[n->ends.front().edge].id, n->ends.front().end};
}

std::optional<EdgeEnd> TrackIndex::open_end_at(const Layout &l, std::string_view node) const {
    return open_end_at(l, node_info(node));
}

std::optional<EndPose> TrackIndex::end_pose(const Layout &l, const EdgeEnd &end) const {
    const Edge *e = edge(l, end.edge);
    if (!e)
        return std::nullopt;
    // The heading points out of the track: at B it is that of the geometry's end, at A the start
    // heading turned round. It is not brought into one turn, so a start heading of 270 gives 450.
    double heading = end.end == End::B ? pose_at(e->geometry, e->length_mm).heading
                                       : pose_at(e->geometry, 0).heading + 180.0;
    const NodeInfo *n = node_info(e->node_at(end.end));
    // The position comes from the node, not from the edge's geometry, so there is no pose when the
    // layout lacks the node.
    if (!n || n->count == 0)
        return std::nullopt;
    return EndPose{n->pos.x, n->pos.y, heading, n->pos.z};
}

bool TrackIndex::has_turnout_at(std::string_view node) const {
    const NodeInfo *n = node_info(node);
    return n && !n->turnouts.empty();
}

std::vector<std::size_t> TrackIndex::turnouts_at(std::string_view node) const {
    const NodeInfo *n = node_info(node);
    return n ? n->turnouts : std::vector<std::size_t>{};
}

// The toe side is whatever meets at the turnout's node without being one of its legs.
std::vector<EdgeEnd> TrackIndex::toe_ends(const Layout &l, const Turnout &t) const {
    std::vector<EdgeEnd> out;
    const NodeInfo *n = node_info(t.node);
    if (!n)
        return out;
    for (const EndAt &a : n->ends) {
        EdgeEnd end{l.edges[a.edge].id, a.end};
        if (std::none_of(t.legs.begin(), t.legs.end(), [&](const Leg &g) { return g.end == end; }))
            out.push_back(std::move(end));
    }
    return out;
}

bool TrackIndex::piece_has_edges(std::string_view piece) const {
    return count_in(edge_pieces_, piece) > 0;
}

// The id is not reserved: asking twice gives the same one until something that uses it is added.
// The search goes on from `next_piece_`, which `count_taken` lowers when a smaller number becomes
// free.
std::string TrackIndex::next_piece_id() {
    for (;; ++next_piece_) {
        std::string id = "p" + std::to_string(next_piece_);
        if (count_in(taken_, id) == 0)
            return id;
    }
}

const std::vector<std::string> &TrackIndex::systems_used(const Layout &l, const tracklib::Library &lib) {
    if (!l.settings.systems.empty())
        return l.settings.systems;
    // Replacing an added piece may have removed the first or the last piece of a system, so the
    // order is then read anew from the list and the remembered result dropped.
    if (!added_systems_exact_) {
        added_systems_.clear();
        for (const AddedPiece &a : l.plan_edits.added)
            if (std::find(added_systems_.begin(), added_systems_.end(), a.system) == added_systems_.end())
                added_systems_.push_back(a.system);
        added_systems_exact_ = true;
        systems_.reset();
    }
    // The result is kept until a new part number or system arrives. It is not tied to `lib`, so
    // one index must be asked with the same library each time.
    if (!systems_)
        systems_ = systems_of_parts(lib, part_numbers_, added_systems_);
    return *systems_;
}

// ---- open ends in their order ----------------------------------------------------

std::optional<TrackIndex::Order> TrackIndex::order_of(const Layout &l, std::string_view node) const {
    // Gives a node's place in the list of open ends: track ends come first (0), open turnouts
    // after them (1). A node with both takes the place of its track end.
    const NodeInfo *n = node_info(node);
    if (!n)
        return std::nullopt;
    if (n->open_track_ends > 0) {
        // In a sorted list the names order the nodes just as their positions would, which saves
        // building the settled list. The order then only views `node`, whose string must outlive
        // it.
        if (settled_sorted())
            return Order{0, node, 0};
        const std::vector<TrackEnd> ends = settled_track_ends(l);
        for (std::size_t i = 0; i < ends.size(); ++i)
            if (!ends[i].buffer && ends[i].node == node)
                return Order{0, {}, i};
    }
    for (std::size_t t : n->turnouts)
        if (turnout_open(l, t))
            return Order{1, {}, t};
    return std::nullopt;
}

// The nodes whose open end may lie on `edges`: their end nodes, and the
// nodes of turnouts with a leg on them.
std::vector<std::string> TrackIndex::nodes_near(const Layout &l, const std::set<std::string> &edges) const {
    std::vector<std::string> out;
    for (const std::string &id : edges) {
        const EdgeInfo *info = find_in(edges_, id);
        if (!info)
            continue;
        // An id without an edge can still be named by turnout legs, so only the end nodes are
        // skipped for it.
        if (info->count > 0) {
            const Edge &e = l.edges[info->first];
            out.push_back(e.a);
            out.push_back(e.b);
        }
        for (std::size_t t : info->legs_of)
            out.push_back(l.turnouts[t].node);
    }
    // Neighbouring edges share nodes: edges from a to b and from b to c would otherwise give b
    // twice.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<PosedEnd> TrackIndex::open_ends_on(const Layout &l, const std::set<std::string> &edges) const {
    struct Listed {
        Order order;
        std::size_t copy;
        PosedEnd end;
    };
    std::vector<Listed> listed;
    // The orders below view these ids.
    const std::vector<std::string> near = nodes_near(l, edges);
    for (const std::string &node : near) {
        const NodeInfo *n = node_info(node);
        auto end = open_end_at(l, n);
        // `nodes_near` only gives candidates; the end that speaks for the node may lie on an edge
        // outside the set.
        if (!end || !edges.contains(end->edge))
            continue;
        auto pose = end_pose(l, *end);
        if (!pose)
            continue;
        // As often as `open_end_nodes` lists the node: once per track end
        // without a buffer, once per open turnout standing there.
        if (settled_sorted()) {
            // The entries of one node share their order here, so `copy` tells them apart in the
            // sort below.
            for (std::size_t k = 0; k < n->open_track_ends; ++k)
                listed.push_back({Order{0, node, 0}, k, {*end, *pose}});
        } else if (n->open_track_ends > 0) {
            const std::vector<TrackEnd> ends = settled_track_ends(l);
            for (std::size_t i = 0; i < ends.size(); ++i)
                if (!ends[i].buffer && ends[i].node == node)
                    listed.push_back({Order{0, {}, i}, 0, {*end, *pose}});
        }
        for (std::size_t t : n->turnouts)
            if (turnout_open(l, t))
                listed.push_back({Order{1, {}, t}, 0, {*end, *pose}});
    }
    std::sort(listed.begin(), listed.end(), [](const Listed &a, const Listed &b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.copy < b.copy;
    });
    std::vector<PosedEnd> out;
    out.reserve(listed.size());
    for (Listed &x : listed)
        out.push_back(std::move(x.end));
    return out;
}

std::optional<TrackIndex::Cell> TrackIndex::cell_of(const EndPose &p) const {
    // An end at infinity or NaN has no square, so it never enters the grid and is paired with
    // nothing.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    // Far-off ends share the outermost squares; their distance still tells.
    auto c = [](double v) {
        // `floor` keeps the squares on both sides of 0 apart: 70 mm falls into square 2, -5 mm
        // into square -1. The clamp keeps the value inside 64 bits, with room to add the reach of
        // a search.
        return static_cast<std::int64_t>(std::clamp(std::floor(v / kCellMm), -4e18, 4e18));
    };
    return Cell{c(p.x), c(p.y)};
}

void TrackIndex::place_in_grid(const Layout &l, const std::string &node) {
    NodeInfo &n = node_info(node);
    // The node leaves its old square before anything else is looked at, because it may have moved
    // or closed since. `cell` is set only while the node stands in the grid, so it cannot be
    // entered twice.
    if (n.cell) {
        auto &in = grid_[*n.cell];
        if (auto it = std::find(in.begin(), in.end(), node); it != in.end())
            in.erase(it);
        n.cell.reset();
    }
    if (!is_open(l, &n))
        return;
    auto end = open_end_at(l, &n);
    if (!end)
        return;
    auto pose = end_pose(l, *end);
    if (!pose)
        return;
    if (auto c = cell_of(*pose)) {
        grid_[*c].push_back(node);
        n.cell = *c;
    }
}

void TrackIndex::settle_grid(const Layout &l) {
    // The first call goes through all the nodes, so what was noted as stale before it can be
    // dropped; later calls place only the stale ones. `place_in_grid` finds these ids in `nodes_`
    // already and adds none while the loop runs over it.
    if (!grid_built_) {
        grid_built_ = true;
        grid_stale_.clear();
        for (auto &[id, n] : nodes_)
            if (!n.cell && is_open(l, &n))
                place_in_grid(l, id);
        return;
    }
    std::vector<std::string> stale = std::move(grid_stale_);
    grid_stale_.clear();
    // A node is noted once for each change that touches it, so repeats are common; placing it once
    // is enough.
    std::sort(stale.begin(), stale.end());
    stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
    for (const std::string &n : stale)
        place_in_grid(l, n);
}

// Finds for each open end on `edges` the nearest open end on another edge within the tolerance.
// Ends of one's own are not paired with each other, though two of them may be given the same
// partner. Unlike in `open_ends_on`, a node is taken once however often the list has it.
std::vector<command::EndPair> TrackIndex::close_end_pairs(const Layout &l, const std::set<std::string> &edges,
                                                          double tolerance_mm) {
    std::vector<command::EndPair> out;
    if (edges.empty())
        return out;
    settle_grid(l);
    struct Mine {
        Order order;
        PosedEnd end;
    };
    std::vector<Mine> mine;
    // The orders below view these ids.
    const std::vector<std::string> near = nodes_near(l, edges);
    for (const std::string &node : near) {
        auto order = order_of(l, node);
        if (!order)
            continue;
        auto end = open_end_at(l, node);
        if (!end || !edges.contains(end->edge))
            continue;
        auto pose = end_pose(l, *end);
        if (!pose)
            continue;
        mine.push_back({*order, {std::move(*end), *pose}});
    }
    std::sort(mine.begin(), mine.end(), [](const Mine &a, const Mine &b) { return a.order < b.order; });

    for (const Mine &m : mine) {
        auto c = cell_of(m.end.pose);
        // Written as a negation so that a tolerance of NaN is turned away along with a negative
        // one.
        if (!c || !(tolerance_mm >= 0))
            continue;
        struct Best {
            Order order;
            PosedEnd end;
            double d = 0;
        };
        std::optional<Best> best;
        auto consider = [&](const std::string &node) {
            auto end = open_end_at(l, node);
            if (!end || edges.contains(end->edge))
                return;
            auto pose = end_pose(l, *end);
            if (!pose)
                return;
            // Measured in the plan only; a difference in height does not count.
            double d = std::hypot(pose->x - m.end.pose.x, pose->y - m.end.pose.y);
            if (!(d <= tolerance_mm))
                return;
            // The nearest; of equally near ends the first in the order of
            // the open ends.
            Order o = *order_of(l, node);
            if (!best || d < best->d || (d == best->d && o < best->order))
                best = Best{o, {std::move(*end), *pose}, d};
        };
        // A huge or infinite tolerance gives no usable number of squares, so the filled squares
        // are gone through instead.
        if (tolerance_mm > 1e6) {
            for (const auto &[cell, nodes] : grid_)
                for (const std::string &n : nodes)
                    consider(n);
        } else {
            // Ends within the tolerance lie at most this many squares apart: 20 mm gives 1 and a
            // search of 9 squares, 40 mm gives 2 and 25 squares.
            const auto reach = static_cast<std::int64_t>(std::ceil(tolerance_mm / kCellMm));
            for (std::int64_t dx = -reach; dx <= reach; ++dx)
                for (std::int64_t dy = -reach; dy <= reach; ++dy)
                    if (auto it = grid_.find(Cell{c->first + dx, c->second + dy}); it != grid_.end())
                        for (const std::string &n : it->second)
                            consider(n);
        }
        if (!best)
            continue;
        // Zero when the two ends face each other: with headings of 10 and 190 the difference is 10
        // - 370 = -360, a full turn.
        double angle = std::abs(join::normalise(m.end.pose.heading - (best->end.pose.heading + 180.0)));
        out.push_back({m.end.end, std::move(best->end.end), best->d, angle});
    }
    // Stable, so that pairs equally far apart stay in the order of the open ends.
    std::stable_sort(out.begin(), out.end(), [](const command::EndPair &a, const command::EndPair &b) {
        return a.distance_mm < b.distance_mm;
    });
    return out;
}

// ---- changes ---------------------------------------------------------------------

void TrackIndex::count_taken(std::string_view piece, int delta) {
    // Only the sign of `delta` matters: a call counts one up or one down. Taking away a piece that
    // is not in the table does nothing.
    auto it = taken_.find(piece);
    if (delta > 0) {
        if (it == taken_.end())
            taken_.emplace(std::string(piece), 1);
        else
            ++it->second;
        return;
    }
    if (it == taken_.end())
        return;
    if (--it->second == 0) {
        // `piece` is still read after this, so it must not be a view of the table's own key. With
        // the last use of "p3" gone, a `next_piece_` of 8 falls back to 3; an id such as "p03"
        // moves nothing.
        taken_.erase(it);
        if (std::size_t n = canonical_piece_number(piece); n > 0)
            next_piece_ = std::min(next_piece_, n);
    }
}

// Must run before the tables change, as it records whether the node was open until now. Only the
// first call for a node in a change records that; later ones would see a state halfway through.
void TrackIndex::note(const Layout &l, const std::string &node) {
    grid_stale_.push_back(node);
    if (!open_before_.contains(node))
        open_before_.emplace(node, is_open(l, node));
}

void TrackIndex::append_node(Layout &l, Node n) {
    note(l, n.id);
    NodeInfo &info = node_info(n.id);
    if (info.count++ == 0)
        info.pos = n.pos;
    if (n.id.find(':') != std::string::npos)
        count_taken(before(n.id, ':'), 1);
    appended_nodes_.push_back(n.id);
    l.nodes.push_back(std::move(n));
}

void TrackIndex::append_edge(Layout &l, Edge e) {
    // The index the edge gets once it is pushed at the end. As the highest so far it keeps the
    // lists of ends in order.
    const std::size_t i = l.edges.size();
    note(l, e.a);
    note(l, e.b);
    EdgeInfo &info = entry(edges_, e.id);
    if (info.count++ == 0)
        info.first = i;
    node_info(e.a).ends.push_back({i, End::A});
    node_info(e.b).ends.push_back({i, End::B});
    bump(edge_pieces_, before(e.id, '.'));
    count_taken(before(e.id, '.'), 1);
    // The set grows only when the number is new; otherwise the remembered systems still hold.
    const std::size_t parts = part_numbers_.size();
    note_part_number(part_numbers_, e.source.part_no);
    if (part_numbers_.size() != parts)
        systems_.reset();
    // The turnouts whose legs name this id see an edge now.
    for (std::size_t t : info.legs_of)
        note(l, l.turnouts[t].node);
    appended_edges_.push_back(e.id);
    l.edges.push_back(std::move(e));
}

// The legs may name edges not yet in the layout: their records are made here, and `append_edge`
// finds the turnout through them later.
void TrackIndex::append_turnout(Layout &l, Turnout t) {
    const std::size_t i = l.turnouts.size();
    note(l, t.node);
    node_info(t.node).turnouts.push_back(i);
    bump(turnout_ids_, t.id);
    for (const Leg &g : t.legs) {
        auto &on = entry(edges_, g.end.edge).legs_of;
        if (on.empty() || on.back() != i)
            on.push_back(i);
    }
    appended_turnouts_.push_back(t.id);
    l.turnouts.push_back(std::move(t));
}

void TrackIndex::set_toe(Layout &l, std::size_t turnout, EdgeEnd toe) {
    note(l, l.turnouts[turnout].node);
    l.turnouts[turnout].toe = std::move(toe);
}

void TrackIndex::erase_track_ends_at(Layout &l, const std::string &node) {
    note(l, node);
    // Marks how many added ends came before the erasure. If three are pending, those of them at
    // this node go too, while one added here afterwards, at place 3, stays. The layout's own list
    // is left alone until `settle`.
    erased_at_[node] = pending_.size();
    node_info(node).open_track_ends = 0;
}

void TrackIndex::add_track_end(Layout &l, TrackEnd te) {
    note(l, te.node);
    if (!te.buffer)
        ++node_info(te.node).open_track_ends;
    pending_.push_back(std::move(te));
}

// Only a request: `settled_track_ends` sorts the whole list, including ends added after this call
// and before the next `settle`.
void TrackIndex::sort_track_ends(Layout &) { sort_requested_ = true; }

bool TrackIndex::settled_sorted() const { return sort_requested_ || (base_sorted_ && pending_.empty()); }

std::vector<TrackEnd> TrackIndex::settled_track_ends(const Layout &l) const {
    // What the list holds after the pieces one by one: the ends taken out
    // at a node gone (of those added, the ones added before), then each
    // piece's ends sorted in after the equal ones already there.
    std::vector<TrackEnd> kept, added;
    kept.reserve(l.track_ends.size());
    // The layout's list is older than the pending changes, so an erasure at a node takes out all
    // of its ends there.
    for (const TrackEnd &te : l.track_ends)
        if (!erased_at_.contains(te.node))
            kept.push_back(te);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const TrackEnd &te = pending_[i];
        if (auto e = erased_at_.find(te.node); e == erased_at_.end() || i >= e->second)
            added.push_back(te);
    }
    if (!sort_requested_) {
        kept.insert(kept.end(), added.begin(), added.end());
        return kept;
    }
    // Taking entries out does not disturb a sorted list, so only one that was unsorted to begin
    // with needs this.
    if (!base_sorted_)
        std::stable_sort(kept.begin(), kept.end(), by_node);
    std::stable_sort(added.begin(), added.end(), by_node);
    std::vector<TrackEnd> out;
    out.reserve(kept.size() + added.size());
    // Needs both lists sorted; of ends at the same node it puts those already in the list before
    // the added ones.
    std::merge(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(out), by_node);
    return out;
}

void TrackIndex::settle(Layout &l) {
    // With nothing pending, nothing erased and no sorting to do, the layout's list already is the
    // settled one and is not rebuilt.
    if (pending_.empty() && erased_at_.empty() && (base_sorted_ || !sort_requested_)) {
        sort_requested_ = false;
        return;
    }
    // Has to be asked before the pending ends and the request are cleared, as the answer depends
    // on them; so does the settled list.
    const bool sorted = settled_sorted();
    l.track_ends = settled_track_ends(l);
    pending_.clear();
    erased_at_.clear();
    base_sorted_ = sorted || std::is_sorted(l.track_ends.begin(), l.track_ends.end(), by_node);
    sort_requested_ = false;
}

void TrackIndex::add_plan_piece(Layout &l, AddedPiece piece) {
    if (count_in(added_ids_, piece.id) > 0) {
        // A piece placed again under its id: the old entry goes, and with it
        // perhaps the first piece of a system.
        std::erase_if(l.plan_edits.added, [&](const AddedPiece &a) { return a.id == piece.id; });
        // Each old entry had counted the id as taken once, so it is given back as often. That may
        // lower `next_piece_` to this very number, but the id is counted again below and
        // `next_piece_id` steps over it.
        for (std::size_t k = count_in(added_ids_, piece.id); k > 0; --k)
            count_taken(piece.id, -1);
        added_ids_.erase(piece.id);
        added_systems_exact_ = false;
    }
    bump(added_ids_, piece.id);
    count_taken(piece.id, 1);
    const std::size_t parts = part_numbers_.size();
    note_part_number(part_numbers_, piece.part_no);
    if (part_numbers_.size() != parts)
        systems_.reset();
    // The list keeps the order of the first piece of each system, so a system already there
    // changes nothing.
    if (std::find(added_systems_.begin(), added_systems_.end(), piece.system) == added_systems_.end()) {
        added_systems_.push_back(piece.system);
        systems_.reset();
    }
    l.plan_edits.added.push_back(std::move(piece));
}

Status TrackIndex::join_ends(Layout &l, const plan_edit::Bridge &pair) {
    // The join reads and changes the layout's track ends itself.
    settle(l);
    // Copies of the ids, since the second node disappears in the join and its id is still needed
    // for the tables.
    auto n1 = end_node(l, pair.a), n2 = end_node(l, pair.b);
    if (n1 && n2 && *n1 != *n2) {
        note(l, *n1);
        note(l, *n2);
    }
    // On failure the tables of nodes stay as they were; the code after this relies on success
    // meaning that both ends had a node.
    CV_TRY(cv::join_ends(l, pair));
    // Joined: the second node is gone into the first, which may have moved.
    const std::string &a = *n1, &b = *n2;
    NodeInfo &from = node_info(b);
    // The lists are moved out before the record of the joined node is looked up, as that lookup
    // could add an entry to the table.
    std::vector<EndAt> ends_b = std::move(from.ends);
    std::vector<std::size_t> turnouts_b = std::move(from.turnouts);
    const std::size_t gone = from.count;
    from.ends.clear();
    from.turnouts.clear();
    from.count = 0;
    from.open_track_ends = 0;
    // Every node that had this id counted its piece as taken once, so as many counts are given
    // back.
    if (b.find(':') != std::string::npos)
        for (std::size_t k = 0; k < gone; ++k)
            count_taken(before(b, ':'), -1);
    NodeInfo &into = node_info(a);
    std::vector<EndAt> ends;
    // Both lists are in order, and merging keeps them so, with the lowest edge first.
    std::merge(into.ends.begin(), into.ends.end(), ends_b.begin(), ends_b.end(), std::back_inserter(ends));
    into.ends = std::move(ends);
    std::vector<std::size_t> turnouts;
    std::merge(into.turnouts.begin(), into.turnouts.end(), turnouts_b.begin(), turnouts_b.end(),
               std::back_inserter(turnouts));
    into.turnouts = std::move(turnouts);
    into.open_track_ends = 0;
    if (const Node *first = node_by_id(l, a))
        into.pos = first->pos;
    // The poses of the ends whose edges meet at the moved node.
    for (const EndAt &x : into.ends) {
        const Edge &e = l.edges[x.edge];
        grid_stale_.push_back(e.a);
        grid_stale_.push_back(e.b);
        if (const EdgeInfo *info = find_in(edges_, e.id))
            for (std::size_t t : info->legs_of)
                grid_stale_.push_back(l.turnouts[t].node);
    }
    return {};
}

// ---- what a change did ------------------------------------------------------------

void TrackIndex::begin_change() {
    // Stale grid entries and pending track ends are not part of this record and are carried over
    // into the next change.
    appended_edges_.clear();
    appended_nodes_.clear();
    appended_turnouts_.clear();
    open_before_.clear();
}

std::size_t TrackIndex::edge_count(std::string_view id) const {
    const EdgeInfo *e = find_in(edges_, id);
    return e ? e->count : 0;
}
std::size_t TrackIndex::node_count(std::string_view id) const {
    const NodeInfo *n = node_info(id);
    return n ? n->count : 0;
}
std::size_t TrackIndex::turnout_count(std::string_view id) const { return count_in(turnout_ids_, id); }

std::vector<std::string> TrackIndex::opened(const Layout &l) const {
    std::vector<std::string> out;
    // A node first made during the change counts as closed before it, as `is_open` is false for an
    // unknown id. Nodes that were open already or have closed are left out.
    for (const auto &[node, was_open] : open_before_)
        if (!was_open && is_open(l, node))
            out.push_back(node);
    // Sorted so that the result does not depend on the order in which the table is gone through.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace cv::edit::detail
