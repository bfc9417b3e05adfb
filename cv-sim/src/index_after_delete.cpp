/*
 * Derives the index of a layout after a delete from the index before it, by renumbering positions
 * instead of building the tables anew. kept_positions compares the old and new lists of edges,
 * nodes and turnouts and maps old positions to new ones; renumbered_after_delete rewrites the
 * tables through these maps and drop_ids brings the id maps in line. A change that is no plain
 * delete, or a kept record that still refers to one taken out, gives none. index_after_delete
 * hands on the index alone.
 */
#include "cv/sim/index_after_delete.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "same_bits.hpp"

namespace cv::sim {

namespace {

constexpr std::size_t kTakenOut = kEdgeTakenOut;

// Of each record of `was`, its position in `now` (`kTakenOut` for one taken
// out) when `now` is `was` with at most `most` records taken out and the
// others, in order, the same by `same` (their ids first); none else.
template <class T, class Same>
std::optional<std::vector<std::size_t>> kept_positions(const std::vector<T> &was,
                                                       const std::vector<T> &now,
                                                       std::size_t most, Same same) {
    // The first test guards the subtraction in the second, which would wrap round if the list had
    // grown.
    if (now.size() > was.size() || was.size() - now.size() > most)
        return std::nullopt;
    std::vector<std::size_t> out(was.size(), kTakenOut);
    std::size_t j = 0;
    // i - j counts the records taken out so far. With was a b c d and now a c d one may go: b is
    // taken out, c gets 1 and d gets 2. With now a c x, d would be the second to go, and the
    // answer is none.
    for (std::size_t i = 0; i < was.size(); ++i) {
        if (j < now.size() && was[i].id == now[j].id) {
            if (!same(was[i], now[j]))
                return std::nullopt;
            out[i] = j++;
        } else if (i - j >= was.size() - now.size()) {
            return std::nullopt;
        }
    }
    if (j != now.size())
        return std::nullopt;
    return out;
}

// A delete takes out a piece's few edges, nodes and turnouts.
constexpr std::size_t kMostTakenOut = 16;

// Goes from the back so that the positions below i are still the old ones when i is dropped. With
// 1 and 3 taken out of five, 4 first becomes 3, then 2 and 3 become 1 and 2.
void drop_ids(IdMap &ids, const auto &was, const std::vector<std::size_t> &kept) {
    for (std::size_t i = was.size(); i-- > 0;)
        if (kept[i] == kTakenOut) {
            ids.erase(was[i].id);
            ids.shift_from(i + 1, -1);
        }
}

} // namespace

std::optional<LayoutIndex> index_after_delete(const Layout &now, const Layout &was,
                                              const LayoutIndex &before) {
    auto out = renumbered_after_delete(now, was, before);
    if (!out)
        return std::nullopt;
    return std::move(out->index);
}

std::optional<RenumberedIndex> renumbered_after_delete(const Layout &now, const Layout &was,
                                                       const LayoutIndex &before) {
    // An id map smaller than its list means that records share an id, and then matching by id
    // would not hold.
    if (before.edge_by_id.size() != was.edges.size() ||
        before.node_by_id.size() != was.nodes.size() ||
        before.turnout_by_id.size() != was.turnouts.size() ||
        before.edge_lengths.size() != was.edges.size())
        return std::nullopt;
    const auto edges = kept_positions(was.edges, now.edges, kMostTakenOut, [](const Edge &x, const Edge &y) {
        // The node positions and the length of a kept edge are copied from before, so neither its
        // ends nor its length may have changed.
        return x.a == y.a && x.b == y.b && same_bits(x.length_mm, y.length_mm);
    });
    if (!edges)
        return std::nullopt;
    // The tables carried over hold positions of nodes and nothing else of them, so a node that was
    // moved still counts as the same.
    const auto nodes = kept_positions(was.nodes, now.nodes, kMostTakenOut,
                                      [](const Node &, const Node &) { return true; });
    if (!nodes)
        return std::nullopt;
    const auto turnouts = kept_positions(
        was.turnouts, now.turnouts, kMostTakenOut, [](const Turnout &x, const Turnout &y) {
            // Only what the index is made from is compared; a renamed leg does not matter.
            if (x.node != y.node || x.toe != y.toe || x.legs.size() != y.legs.size())
                return false;
            for (std::size_t k = 0; k < x.legs.size(); ++k)
                if (x.legs[k].end != y.legs[k].end)
                    return false;
            return true;
        });
    if (!turnouts)
        return std::nullopt;
    const std::vector<std::size_t> &e_at = *edges, &n_at = *nodes, &t_at = *turnouts;

    LayoutIndex x;
    x.edge_nodes.reserve(now.edges.size());
    x.edge_lengths.reserve(now.edges.size());
    for (std::size_t i = 0; i < was.edges.size(); ++i) {
        if (e_at[i] == kTakenOut)
            continue;
        const auto [a, b] = before.edge_nodes[i];
        // A kept edge needs both its nodes. Layouts where one is gone are left to the caller.
        if (n_at[a] == kTakenOut || n_at[b] == kTakenOut)
            return std::nullopt;
        x.edge_nodes.emplace_back(n_at[a], n_at[b]);
        x.edge_lengths.push_back(before.edge_lengths[i]);
    }
    std::vector<std::size_t> touched;
    x.node_ends.resize(now.nodes.size());
    x.node_turnout.assign(now.nodes.size(), std::nullopt);
    x.node_turnouts.resize(now.nodes.size());
    for (std::size_t p = 0; p < was.nodes.size(); ++p) {
        if (n_at[p] == kTakenOut) {
            // In the same way a node may not go while a turnout on it stays.
            for (std::size_t t : before.node_turnouts[p])
                if (t_at[t] != kTakenOut)
                    return std::nullopt;
            continue;
        }
        std::vector<EndRef> &ends = x.node_ends[n_at[p]];
        ends.reserve(before.node_ends[p].size());
        // Ends and turnouts keep their order, less those taken out.
        for (EndRef r : before.node_ends[p])
            if (e_at[r.edge] != kTakenOut)
                ends.push_back({e_at[r.edge], r.end});
        std::vector<std::size_t> &at = x.node_turnouts[n_at[p]];
        for (std::size_t t : before.node_turnouts[p])
            if (t_at[t] != kTakenOut)
                at.push_back(t_at[t]);
        // Of several turnouts at a node the last one stands in node_turnout.
        if (!at.empty())
            x.node_turnout[n_at[p]] = at.back();
        // touched holds old positions, of kept nodes that lost an edge end or a turnout.
        if (ends.size() != before.node_ends[p].size() || at.size() != before.node_turnouts[p].size())
            touched.push_back(p);
    }
    x.turnout_toe.reserve(now.turnouts.size());
    x.turnout_legs.reserve(now.turnouts.size());
    for (std::size_t t = 0; t < was.turnouts.size(); ++t) {
        if (t_at[t] == kTakenOut)
            continue;
        if (const std::optional<EndRef> &toe = before.turnout_toe[t]) {
            if (e_at[toe->edge] == kTakenOut)
                return std::nullopt;
            x.turnout_toe.push_back(EndRef{e_at[toe->edge], toe->end});
        } else {
            x.turnout_toe.push_back(std::nullopt);
        }
        std::vector<EndRef> &legs = x.turnout_legs.emplace_back();
        legs.reserve(before.turnout_legs[t].size());
        for (EndRef r : before.turnout_legs[t]) {
            if (e_at[r.edge] == kTakenOut)
                return std::nullopt;
            legs.push_back({e_at[r.edge], r.end});
        }
    }
    // The id maps are copied whole and then shrunk, so they are read through the old positions, as
    // drop_ids expects.
    x.edge_by_id = before.edge_by_id;
    x.node_by_id = before.node_by_id;
    x.turnout_by_id = before.turnout_by_id;
    drop_ids(x.edge_by_id, was.edges, e_at);
    drop_ids(x.node_by_id, was.nodes, n_at);
    drop_ids(x.turnout_by_id, was.turnouts, t_at);
    return RenumberedIndex{std::move(x), std::move(*edges), std::move(touched)};
}


} // namespace cv::sim
