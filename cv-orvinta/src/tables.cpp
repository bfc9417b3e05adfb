/*
 * Links the layout's turntables and transfer tables to Orvinta's and finds the layout node at
 * which each Orvinta track leaves the table. Blocks are the common ground: a search walks outwards
 * from the table's nodes until it meets track covered by a block with an Orvinta uuid, and a track
 * goes to the node closest to its block. assign makes the link and fills in the tracks,
 * follow_ov_tables works them out again for existing links, and the missing_tracks functions tell
 * which tracks have found no place.
 */
#include "cv/orvinta/tables.hpp"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "util.hpp"

namespace cv::ov {

namespace {

bool kinds_correspond(TableKind kind, std::string_view ov_kind) {
    return kind == TableKind::turn ? ov_kind == "turntable" : ov_kind == "traverser";
}

std::string_view described(TableKind kind) { return kind == TableKind::turn ? "a turntable" : "a transfer table"; }

TableOp table_op(const OvAccessoryOp &op, const std::optional<std::string> &interface) {
    return TableOp{Port{op.address, interface}, op.state == OpState::Green ? PortColor::green : PortColor::red};
}

std::vector<TableOp> table_ops(const std::vector<OvAccessoryOp> &ops, const std::optional<std::string> &interface) {
    std::vector<TableOp> out;
    out.reserve(ops.size());
    for (const OvAccessoryOp &op : ops)
        out.push_back(table_op(op, interface));
    return out;
}

struct Passage {
    std::set<std::string_view> legs;
    std::optional<std::string_view> toe;
};

struct Coverage {
    std::string_view block; // Orvinta uuid
    double lo = 0;
    double hi = 0;
};

// What every search around the tables of one layout shares: the track
// without the tables' own edges, the turnouts' passing rules and where
// assigned blocks lie.
struct TrackGraph {
    // The maps hold views into this layout's strings, so it has to outlive the graph unchanged.
    const Layout &l;
    std::unordered_map<std::string_view, std::vector<std::pair<std::size_t, End>>> at_node;
    std::unordered_map<std::string_view, Passage> passages;
    std::unordered_map<std::string_view, std::vector<Coverage>> coverage; // by edge id

    explicit TrackGraph(const Layout &layout) : l(layout) {
        // The tables' own edges are left out so that a search cannot cross the table and reach
        // blocks on the track opposite.
        std::unordered_set<std::string_view> table_edges;
        for (const Table &t : l.tables)
            for (const TablePosition &p : t.positions)
                table_edges.insert(p.edge);
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const Edge &e = l.edges[i];
            if (table_edges.count(e.id))
                continue;
            at_node[e.a].push_back({i, End::A});
            at_node[e.b].push_back({i, End::B});
        }
        for (const Turnout &t : l.turnouts) {
            Passage p;
            for (const Leg &leg : t.legs)
                p.legs.insert(leg.end.edge);
            if (t.toe)
                p.toe = t.toe->edge;
            passages[t.node] = std::move(p);
        }
        // Blocks without an Orvinta uuid cover nothing, and the search runs on through them.
        std::unordered_map<std::string_view, std::string_view> owner; // section id → block uuid
        for (const Block &b : l.blocks)
            if (b.ov_id)
                for (const std::string &s : b.sections)
                    owner[s] = *b.ov_id;
        for (const Section &s : l.sections) {
            auto it = owner.find(s.id);
            if (it == owner.end())
                continue;
            // Intervals may be stored in either direction; one from 300 to 120 becomes lo 120, hi
            // 300, both measured from end A.
            for (const Interval &iv : s.intervals)
                coverage[iv.edge].push_back(
                    {it->second, std::min(iv.from_mm, iv.to_mm), std::max(iv.from_mm, iv.to_mm)});
        }
    }

    // Through a turnout, a leg leads to the toe alone and the toe to any leg, so a way cannot turn
    // from one leg into another. With no toe recorded, a leg leads nowhere. Nodes without a
    // turnout, and arriving edges that are neither leg nor toe, pass freely.
    bool can_pass(std::string_view node, std::string_view from, std::string_view onto) const {
        auto it = passages.find(node);
        if (it == passages.end())
            return true;
        const Passage &p = it->second;
        if (p.legs.count(from))
            return p.toe && onto == *p.toe;
        if (p.toe && from == *p.toe)
            return p.legs.count(onto) > 0;
        return true;
    }

    // Orvinta block uuid → the shortest way from `start` to it, in mm.
    std::unordered_map<std::string_view, double> search(std::string_view start) const {
        struct Step {
            std::size_t edge;
            End entered;
            double distance;
        };
        std::unordered_map<std::string_view, double> found;
        std::deque<Step> queue;
        if (auto it = at_node.find(start); it != at_node.end())
            for (const auto &[edge, end] : it->second)
                queue.push_back({edge, end, 0.0});
        // Each edge is examined once, which ends the walk on loops, and kMaxSearchEdges caps it on
        // large layouts.
        std::unordered_set<std::size_t> examined;
        while (!queue.empty() && examined.size() < tables::kMaxSearchEdges) {
            Step s = queue.front();
            queue.pop_front();
            if (!examined.insert(s.edge).second)
                continue;
            const Edge &e = l.edges[s.edge];
            if (auto cov = coverage.find(e.id); cov != coverage.end()) {
                const Coverage *best = nullptr;
                double t = 0;
                for (const Coverage &c : cov->second) {
                    // Distance from the end entered to the near side of the covered stretch: on an
                    // edge of 500 mm covered from 100 to 350, it is 100 from A and 500 - 350 = 150
                    // from B.
                    double d = s.entered == End::A ? c.lo : e.length_mm - c.hi;
                    if (!best || d < t) {
                        best = &c;
                        t = d;
                    }
                }
                // An interval reaching past the edge's end gives a negative distance, which counts
                // as 0. best is set, since an edge gets its coverage entry together with its first
                // interval.
                double candidate = s.distance + (t > 0 ? t : 0.0);
                auto [it, fresh] = found.emplace(best->block, candidate);
                if (!fresh && candidate < it->second)
                    it->second = candidate;
                // A covered edge ends the way, so blocks behind the first one met are not reached
                // through it.
                continue;
            }
            const std::string &far = s.entered == End::A ? e.b : e.a;
            auto next = at_node.find(far);
            if (next == at_node.end())
                continue;
            for (const auto &[edge, end] : next->second)
                if (edge != s.edge && can_pass(far, e.id, l.edges[edge].id))
                    queue.push_back({edge, end, s.distance + e.length_mm});
        }
        return found;
    }
};

} // namespace

namespace tables {

TrackMatch match_tracks(const Layout &l, std::size_t table, const OvTurntable &t, const OvRegistry &r) {
    TrackMatch out;
    const TrackGraph graph(l);
    std::vector<std::string_view> starts;
    for (const TablePosition &p : l.tables.at(table).positions) {
        const Edge *e = edge_by_id(l, p.edge);
        if (!e)
            continue;
        // Both ends of each position's edge are candidates, kept once each; reach[i] below holds
        // the distances from starts[i].
        for (const std::string *n : {&e->a, &e->b})
            if (std::find(starts.begin(), starts.end(), std::string_view(*n)) == starts.end())
                starts.push_back(*n);
    }
    std::vector<std::unordered_map<std::string_view, double>> reach;
    reach.reserve(starts.size());
    for (std::string_view s : starts)
        reach.push_back(graph.search(s));

    for (const OvTableTrack &track : t.tracks) {
        std::optional<std::size_t> node;
        double best = 0;
        if (track.block)
            for (std::size_t i = 0; i < starts.size(); ++i) {
                auto it = reach[i].find(*track.block);
                if (it == reach[i].end())
                    continue;
                // The nearest node wins, and equal distances go to the smaller node name, so the
                // order of the positions has no influence. With 120 mm from both n7 and n3, n3 is
                // taken.
                if (!node || it->second < best || (it->second == best && starts[i] < starts[*node])) {
                    node = i;
                    best = it->second;
                }
            }
        // Tracks without a block, or whose block was not reached, end here. Those with operations
        // are reported, the rest dropped silently; missing_tracks draws the same line.
        if (!node) {
            if (!track.ops.empty())
                out.unplaced.push_back(track.nr);
            continue;
        }
        TableTrack placed;
        placed.nr = track.nr;
        placed.name = track.name;
        placed.node = std::string(starts[*node]);
        placed.ops = table_ops(track.ops, t.interface_id);
        if (track.sensor)
            if (const OvSensor *s = r.sensor(*track.sensor); s && s->address)
                placed.sensor = Port{*s->address, s->interface_id};
        out.ov_tracks.push_back(std::move(placed));
    }
    out.ov_turn = table_ops(t.turn, t.interface_id);
    return out;
}

std::optional<std::string> kind_conflict(const Table &table, const OvTurntable &t) {
    if (kinds_correspond(table.kind, t.kind))
        return std::nullopt;
    return fmt::format("{} is a {}, {} is {}", t.name, t.kind, table.id, described(table.kind));
}

// Both checks come before any change, so a failure leaves the layout untouched. On success the
// result holds the numbers of the tracks that have operations but found no node.
Result<std::vector<std::uint32_t>> assign(Layout &l, std::string_view table_id, const OvTurntable &t,
                                          const OvRegistry &r) {
    std::size_t at = l.tables.size();
    for (std::size_t i = 0; i < l.tables.size(); ++i)
        if (l.tables[i].id == table_id) {
            at = i;
            break;
        }
    if (at == l.tables.size())
        return fail(fmt::format("no table {}", table_id));
    if (auto conflict = kind_conflict(l.tables[at], t))
        return fail(std::move(*conflict));
    for (std::size_t i = 0; i < l.tables.size(); ++i) {
        Table &other = l.tables[i];
        // An Orvinta table is to belong to one layout table at most, as table_by_ov_id returns the
        // first match; an earlier holder loses its link and its tracks with it.
        if (i != at && other.ov_id && *other.ov_id == t.uuid) {
            other.ov_id.reset();
            other.ov_tracks.clear();
            other.ov_turn.clear();
        }
    }
    TrackMatch m = match_tracks(l, at, t, r);
    Table &table = l.tables[at];
    table.ov_id = t.uuid;
    table.ov_tracks = std::move(m.ov_tracks);
    table.ov_turn = std::move(m.ov_turn);
    return std::move(m.unplaced);
}

std::vector<std::pair<std::uint32_t, std::string>> missing_tracks(const OvTurntable &t, const Table &table) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (const OvTableTrack &track : t.tracks) {
        if (track.ops.empty())
            continue;
        bool placed = std::any_of(table.ov_tracks.begin(), table.ov_tracks.end(),
                                  [&](const TableTrack &p) { return p.nr == track.nr; });
        if (!placed)
            out.emplace_back(track.nr, track.name);
    }
    return out;
}

// Empty also when the table has no link or the registry does not list it, so an empty result does
// not prove that each track is placed.
std::vector<std::pair<std::uint32_t, std::string>> missing_tracks_of(const Table &table, const OvRegistry &r) {
    if (!table.ov_id)
        return {};
    const OvTurntable *t = r.turntable(*table.ov_id);
    return t ? missing_tracks(*t, table) : std::vector<std::pair<std::uint32_t, std::string>>{};
}

} // namespace tables

std::size_t follow_ov_tables(Layout &l, const OvRegistry &r) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < l.tables.size(); ++i) {
        if (!l.tables[i].ov_id)
            continue;
        const OvTurntable *t = r.turntable(*l.tables[i].ov_id);
        // A table absent from the registry or of the other kind keeps its last tracks rather than
        // losing them.
        if (!t || !kinds_correspond(l.tables[i].kind, t->kind))
            continue;
        tables::TrackMatch m = tables::match_tracks(l, i, *t, r);
        Table &table = l.tables[i];
        // Equal results are skipped so that the count returned covers real changes and 0 means the
        // layout is as it was.
        if (m.ov_tracks == table.ov_tracks && m.ov_turn == table.ov_turn)
            continue;
        table.ov_tracks = std::move(m.ov_tracks);
        table.ov_turn = std::move(m.ov_turn);
        ++changed;
    }
    return changed;
}

const Table *table_by_ov_id(const Layout &l, std::string_view uuid) {
    for (const Table &t : l.tables)
        if (t.ov_id && *t.ov_id == uuid)
            return &t;
    return nullptr;
}

} // namespace cv::ov
