#include "cv/layout/gap_tracker.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "cv/layout/end_key.hpp"
#include "gap_candidates.hpp"
#include "open_ends.hpp"
#include "point_grid.hpp"

namespace cv {

namespace {

using Cell = PointGrid::Cell;

struct CellHash {
    std::size_t operator()(const Cell &c) const {
        std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9e3779b97f4a7c15ull;
        h ^= (static_cast<std::uint64_t>(c.y) + 0x7f4a7c159e3779b9ull) * 0xc2b2ae3d27d4eb4full;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// One open end as the last revision had it.
struct Entry {
    std::string edge; // with `end`, the key; unique among the open ends
    End end = End::A;
    EndPose pose;
    bool flex = false;
    std::string plan; // the edge's source, which tells the pieces apart
    std::size_t index = 0;
    bool in_grid = false; // a finite place, searched
    Cell cell;
    std::size_t at = 0; // position among the candidates of this revision
    bool seen = false, redo = false;

    EdgeEnd edge_end() const { return EdgeEnd{edge, end}; }
};

// What of an edge its open ends' candidates and poses are read from.
struct SeenEdge {
    std::string id, a, b, plan;
    std::size_t index = 0;
    bool flex = false;
    Geometry geometry;
    double length_mm = 0;
};

bool same_ids(const SeenEdge &k, const Edge &e) {
    return k.id == e.id && k.a == e.a && k.b == e.b && k.index == e.source.index && k.plan == e.source.plan &&
           k.flex == e.is_flex() && k.geometry.index() == e.geometry.index();
}

bool same_edge(const SeenEdge &k, const Edge &e) {
    return same_ids(k, e) && k.length_mm == e.length_mm && k.geometry == e.geometry;
}

void seen_as(SeenEdge &k, const Edge &e) {
    k.id = e.id;
    k.a = e.a;
    k.b = e.b;
    k.plan = e.source.plan;
    k.index = e.source.index;
    k.flex = e.is_flex();
    k.geometry = e.geometry;
    k.length_mm = e.length_mm;
}

// Where a list differs from its copy: the records before `at` and the
// last ones after the run are the copy's, and the run of `from` records
// of the copy stands as `to` records of the list.
struct Run {
    std::size_t at = 0, from = 0, to = 0;
};

template <class Kept, class Now, class Same>
Run run_between(const std::vector<Kept> &kept, const std::vector<Now> &now, Same same) {
    Run r;
    const std::size_t n = std::min(kept.size(), now.size());
    while (r.at < n && same(kept[r.at], now[r.at]))
        ++r.at;
    std::size_t back = 0;
    while (back < n - r.at && same(kept[kept.size() - 1 - back], now[now.size() - 1 - back]))
        ++back;
    r.from = kept.size() - r.at - back;
    r.to = now.size() - r.at - back;
    return r;
}

// The pose of the end `end` of `e` at `n`, as `OpenEnds::pose_on` finds it.
EndPose pose_of(const Edge &e, End end, const Node &n) {
    const double heading =
        end == End::B ? pose_at(e.geometry, e.length_mm).heading : pose_at(e.geometry, 0).heading + 180.0;
    return EndPose{n.pos.x, n.pos.y, heading, n.pos.z};
}

// Marks candidate `c` in the two slots of `slots`; false when both are taken.
bool note(std::array<std::size_t, 2> &slots, std::size_t c) {
    for (std::size_t &s : slots)
        if (s == static_cast<std::size_t>(-1) || s == c) {
            s = c;
            return true;
        }
    return false;
}

// A pair of ends near each other, with its gap when either is the earlier
// candidate: the search takes a pair from the earlier end's side, and the
// order of two ends that stay may change with the lists around them.
// With the ends' places and positions among the candidates as the pair
// reads them: the answer is made from the pairs alone, not from entries
// spread over the heap (a miss each on a plan of ten thousand gaps). An
// end's place stays while its pairs do (a change looks the end again,
// which drops them); its position is brought up to date by each update
// that reads the plan's ends whole.
struct Pair {
    Entry *x, *y;
    std::optional<NearGap> xy, yx;
    Vec2 x_at, y_at;
    std::size_t x_index = 0, y_index = 0;
};

// Cells `d` apart from `v`, held within the cell numbers.
std::int64_t step(std::int64_t v, std::int64_t d) {
    constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
                           hi = std::numeric_limits<std::int64_t>::max();
    if (d > 0 && v > hi - d)
        return hi;
    if (d < 0 && v < lo - d)
        return lo;
    return v + d;
}

} // namespace

struct GapTracker::State {
    bool valid = false;
    std::vector<plan_edit::Bridge> open_gaps;
    std::set<std::tuple<std::string, End, std::string, End>> open;
    std::unordered_map<EndKey, std::unique_ptr<Entry>, EndKeyHash> entries;
    std::unordered_map<Cell, std::vector<Entry *>, CellHash> cells;
    std::unordered_set<Cell, CellHash> crowded;
    std::vector<Pair> pairs;
    PointGrid grid{kGapMaxDistanceMm}; // for its cell numbers only

    // The candidates of the last revision in their order, and what their
    // poses were read from: kept while an edit leaves every id, join and
    // list position as it was (a move of loose pieces), when only the ends
    // on records that changed are read again.
    std::vector<Entry *> by;
    std::vector<std::size_t> cand_edge, cand_node; // list positions, per candidate
    // Per edge and per node, the candidates read from it (two at most).
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::array<std::size_t, 2>> edge_cands, node_cands;
    bool in_place = false; // the copies below and the slots above describe the last revision
    bool copies = false;   // the copies below describe the last revision
    std::vector<SeenEdge> edges;
    std::vector<Node> nodes;
    std::vector<TrackEnd> track_ends;
    std::vector<Turnout> turnouts;
    std::vector<Entry *> redo; // the ends looked at again in this update

    // One found gap of a pair, ordered as the whole search takes them.
    struct Found {
        const NearGap *gap;
        std::size_t i, j;
        Vec2 first, second; // the places of the ends at `i` and `j`
    };
    // Scratch of the answer's assembly, kept with its room from one update
    // to the next: a move in a plan of thousands of gaps would otherwise
    // map and fault in fresh pages for each of these lists.
    std::vector<Found> found;
    std::vector<char> used;
    std::vector<const Entry *> dropped; // the ends whose pairs go, in address order

    void reset(const Layout &l) {
        *this = State{};
        valid = true;
        open_gaps = l.plan_edits.open_gaps;
        for (const plan_edit::Bridge &g : open_gaps) {
            open.emplace(g.a.edge, g.a.end, g.b.edge, g.b.end);
            open.emplace(g.b.edge, g.b.end, g.a.edge, g.a.end);
        }
    }

    // The whole-list maps of the last revision's `OpenEnds` (edge ids, node
    // ids, each node's first edge end), kept while every edge and node id
    // is unique: after an edit that changed a run of the lists (a delete,
    // an add, their undo) they are shifted with the lists rather than built
    // anew, which on a club plan took most of the update.
    bool index_kept = false;
    IdMap index_edge, index_node, index_first_end;
    std::size_t index_erased = 0; // ids erased since the maps were built; their bytes stay

    bool have_result = false; // `result_` answers for the entries as they stand

    std::optional<std::vector<std::size_t>> moved_in_place(const Layout &l);
    // `l`'s open ends from the kept maps and copies brought up to date with
    // the runs of its edges and nodes that changed; none when those runs
    // are long or bring a repeated id, and the maps are to be built anew.
    std::optional<OpenEnds> shifted(const Layout &l);
    // Keeps `ends`' whole-list maps for the next revision while its ids are unique.
    void keep_index(OpenEnds &ends, bool built);
    void keep(const Layout &l, const OpenEnds &ends, const std::vector<GapCandidate> &cands);
    // Marks `e` to be looked at again in this update.
    void look_again(Entry &e);

    void unplace(Entry &e, std::vector<Cell> &touched) {
        if (!e.in_grid)
            return;
        auto it = cells.find(e.cell);
        std::erase(it->second, &e);
        touched.push_back(e.cell);
        e.in_grid = false;
    }
    void place(Entry &e, std::vector<Cell> &touched) {
        const Vec2 p{e.pose.x, e.pose.y};
        if (!PointGrid::storable(p))
            return;
        e.in_grid = true;
        e.cell = grid.cell_of(p);
        cells[e.cell].push_back(&e);
        touched.push_back(e.cell);
    }

    bool same_piece(const Entry &a, const Entry &b) const {
        if (!a.flex && !b.flex)
            return a.index == b.index && a.plan == b.plan;
        if (a.flex && b.flex)
            return a.edge == b.edge;
        const Entry &f = a.flex ? a : b, &p = a.flex ? b : a;
        return f.edge == PlanPiece{p.plan, p.index}.fmt();
    }

    // The gap of `a` and `b` with `a` the earlier candidate, as the whole
    // search finds it from `a`'s side.
    std::optional<NearGap> gap(const Entry &a, const Entry &b) const {
        if (!a.in_grid || !b.in_grid || crowded.contains(a.cell) || crowded.contains(b.cell))
            return std::nullopt;
        const Cell lo = grid.cell_of({a.pose.x - kGapMaxDistanceMm, a.pose.y - kGapMaxDistanceMm}),
                   hi = grid.cell_of({a.pose.x + kGapMaxDistanceMm, a.pose.y + kGapMaxDistanceMm});
        if (b.cell.x < lo.x || b.cell.x > hi.x || b.cell.y < lo.y || b.cell.y > hi.y)
            return std::nullopt;
        if (a.edge == b.edge || same_piece(a, b))
            return std::nullopt;
        std::optional<NearGap> g = gap_between(a.edge_end(), a.pose, b.edge_end(), b.pose);
        if (g && !open.empty() && open.contains({a.edge, a.end, b.edge, b.end}))
            return std::nullopt;
        return g;
    }
};

GapTracker::GapTracker() : state_(std::make_unique<State>()) {}
GapTracker::~GapTracker() = default;
GapTracker::GapTracker(GapTracker &&) noexcept = default;
GapTracker &GapTracker::operator=(GapTracker &&) noexcept = default;

// The candidates whose records changed when `l` differs from the last
// revision only in node places and edge shapes; none when it differs
// otherwise (an id, a join, a list's length, a turnout, a track end). The
// copies take `l`'s records that changed either way.
std::optional<std::vector<std::size_t>> GapTracker::State::moved_in_place(const Layout &l) {
    if (!in_place || l.edges.size() != edges.size() || l.nodes.size() != nodes.size() ||
        l.track_ends != track_ends || l.turnouts != turnouts)
        return std::nullopt;
    std::vector<std::size_t> moved;
    auto add = [&](const std::array<std::size_t, 2> &cands) {
        for (std::size_t c : cands)
            if (c != kNone)
                moved.push_back(c);
    };
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        SeenEdge &k = edges[i];
        if (!same_ids(k, e)) {
            in_place = false;
            return std::nullopt;
        }
        if (k.length_mm == e.length_mm && k.geometry == e.geometry)
            continue;
        k.geometry = e.geometry;
        k.length_mm = e.length_mm;
        add(edge_cands[i]);
    }
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
        const Node &n = l.nodes[i];
        Node &k = nodes[i];
        if (k.pos == n.pos && k.id == n.id)
            continue;
        if (k.id != n.id) {
            in_place = false;
            return std::nullopt;
        }
        k.pos = n.pos;
        add(node_cands[i]);
    }
    return moved;
}

// Takes `l`'s records and where each candidate was read from, for the
// next revision's comparison.
void GapTracker::State::keep(const Layout &l, const OpenEnds &ends, const std::vector<GapCandidate> &cands) {
    in_place = false;
    if (!copies) {
        // Assigned into the copies of the last revision: a flex's points,
        // and an id too long to be kept in its text, keep their room.
        edges.resize(l.edges.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            seen_as(edges[i], l.edges[i]);
        nodes = l.nodes;
        copies = true;
    }
    if (track_ends != l.track_ends)
        track_ends = l.track_ends;
    if (turnouts != l.turnouts)
        turnouts = l.turnouts;
    cand_edge.assign(cands.size(), 0);
    cand_node.assign(cands.size(), 0);
    edge_cands.assign(l.edges.size(), {kNone, kNone});
    node_cands.assign(l.nodes.size(), {kNone, kNone});
    for (std::size_t c = 0; c < cands.size(); ++c) {
        const std::size_t e = cands[c].edge;
        const std::optional<std::size_t> n = ends.node.find(l.edges[e].node_at(cands[c].end.end));
        if (!n || !note(edge_cands[e], c) || !note(node_cands[*n], c))
            return;
        cand_edge[c] = e;
        cand_node[c] = *n;
    }
    in_place = true;
}

std::optional<OpenEnds> GapTracker::State::shifted(const Layout &l) {
    if (!index_kept || !copies)
        return std::nullopt;
    // Until the maps are brought up to date below; a repeated id found
    // half way leaves them to be built anew.
    index_kept = false;
    const Run er = run_between(edges, l.edges, same_edge);
    const Run nr = run_between(nodes, l.nodes, std::equal_to<>{});
    // Past an eighth of the lists the shift costs about what a build does;
    // and the maps are built anew now and then for the bytes erased ids
    // leave in them.
    const auto long_run = [](const Run &r, std::size_t kept, std::size_t now) {
        return r.from + r.to > std::max<std::size_t>(64, (kept + now) / 8);
    };
    if (long_run(er, edges.size(), l.edges.size()) || long_run(nr, nodes.size(), l.nodes.size()) ||
        index_erased + er.from + nr.from > edges.size() + nodes.size())
        return std::nullopt;
    index_erased += er.from + nr.from;

    // The edges' ids and their ends: with every id unique, each id in the
    // run that went points into it; a node whose first end went there has
    // its first end in the run that came, or else after it.
    const std::size_t e_past = er.at + er.from, e_now = er.at + er.to;
    std::vector<std::string_view> lost;
    for (std::size_t i = er.at; i < e_past; ++i) {
        const SeenEdge &k = edges[i];
        index_edge.erase(k.id);
        if (index_first_end.find(k.a) == 2 * i && index_first_end.erase(k.a))
            lost.push_back(k.a);
        if (index_first_end.find(k.b) == 2 * i + 1 && index_first_end.erase(k.b))
            lost.push_back(k.b);
    }
    const auto by = static_cast<std::ptrdiff_t>(er.to) - static_cast<std::ptrdiff_t>(er.from);
    index_edge.shift_from(e_past, by);
    index_first_end.shift_from(2 * e_past, 2 * by);
    const auto first = [&](std::string_view node, std::size_t at) {
        const std::optional<std::size_t> was = index_first_end.find(node);
        if (!was || *was > at)
            index_first_end.insert_or_assign(node, at);
    };
    for (std::size_t i = er.at; i < e_now; ++i) {
        const Edge &e = l.edges[i];
        if (index_edge.contains(e.id))
            return std::nullopt;
        index_edge.insert_or_assign(e.id, i);
        first(e.a, 2 * i);
        first(e.b, 2 * i + 1);
    }
    for (std::string_view n : lost) {
        if (index_first_end.contains(n))
            continue;
        for (std::size_t i = e_now; i < l.edges.size(); ++i) {
            const Edge &e = l.edges[i];
            if (e.a == n || e.b == n) {
                index_first_end.insert_or_assign(n, 2 * i + (e.a == n ? 0 : 1));
                break;
            }
        }
    }
    const std::size_t n_past = nr.at + nr.from, n_now = nr.at + nr.to;
    for (std::size_t i = nr.at; i < n_past; ++i)
        index_node.erase(nodes[i].id);
    index_node.shift_from(n_past, static_cast<std::ptrdiff_t>(nr.to) - static_cast<std::ptrdiff_t>(nr.from));
    for (std::size_t i = nr.at; i < n_now; ++i) {
        if (index_node.contains(l.nodes[i].id))
            return std::nullopt;
        index_node.insert_or_assign(l.nodes[i].id, i);
    }

    // The copies take the runs that came (the views in `lost` are done with).
    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(er.at), edges.begin() + static_cast<std::ptrdiff_t>(e_past));
    edges.insert(edges.begin() + static_cast<std::ptrdiff_t>(er.at), er.to, SeenEdge{});
    for (std::size_t i = er.at; i < e_now; ++i)
        seen_as(edges[i], l.edges[i]);
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(nr.at), nodes.begin() + static_cast<std::ptrdiff_t>(n_past));
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(nr.at), l.nodes.begin() + static_cast<std::ptrdiff_t>(nr.at),
                 l.nodes.begin() + static_cast<std::ptrdiff_t>(n_now));
    return std::optional<OpenEnds>(std::in_place, l, std::move(index_edge), std::move(index_node),
                                   std::move(index_first_end));
}

void GapTracker::State::keep_index(OpenEnds &ends, bool built) {
    index_kept = ends.edge.size() == ends.l.edges.size() && ends.node.size() == ends.l.nodes.size();
    if (!index_kept)
        return;
    if (built)
        index_erased = 0;
    index_edge = std::move(ends.edge);
    index_node = std::move(ends.node);
    index_first_end = std::move(ends.first_end);
}

void GapTracker::State::look_again(Entry &e) {
    if (!e.redo) {
        e.redo = true;
        redo.push_back(&e);
    }
}

const GapSearch &GapTracker::update(const Layout &l) {
    State &s = *state_;
    if (!s.valid || s.open_gaps != l.plan_edits.open_gaps)
        s.reset(l);
    for (Entry *e : s.redo)
        e->redo = false;
    s.redo.clear();

    std::vector<Cell> touched;
    std::vector<EndKey> gone;
    std::optional<std::vector<std::size_t>> moved = s.moved_in_place(l);
    const bool in_place = moved.has_value();
    if (moved) {
        for (std::size_t c : *moved) {
            Entry &e = *s.by[c];
            const EndPose pose = pose_of(l.edges[s.cand_edge[c]], e.end, l.nodes[s.cand_node[c]]);
            if (e.pose == pose || e.redo)
                continue;
            s.look_again(e);
            s.unplace(e, touched);
            e.pose = pose;
            s.place(e, touched);
        }
    } else {
        std::optional<OpenEnds> shifted = s.shifted(l);
        const bool built = !shifted;
        if (built) {
            // The copies still describe the last revision: taken whole.
            s.copies = false;
            shifted.emplace(l);
            ++index_builds_;
        }
        OpenEnds &ends = *shifted;
        const std::vector<GapCandidate> cands = gap_candidates(ends);
        for (auto &[key, e] : s.entries)
            e->seen = false;
        s.by.assign(cands.size(), nullptr);
        for (std::size_t i = 0; i < cands.size(); ++i) {
            const GapCandidate &c = cands[i];
            const Edge &edge = l.edges[c.edge];
            auto it = s.entries.find(EndKey{c.end.edge, c.end.end});
            Entry *e = nullptr;
            if (it == s.entries.end()) {
                auto fresh = std::make_unique<Entry>();
                fresh->edge = c.end.edge;
                fresh->end = c.end.end;
                e = fresh.get();
                s.entries.emplace(EndKey{e->edge, e->end}, std::move(fresh));
                s.look_again(*e);
            } else {
                e = it->second.get();
                if (e->seen) {
                    // Two open ends alike: the whole search says which is which.
                    for (Entry *r : s.redo)
                        r->redo = false;
                    s.redo.clear();
                    s.valid = false;
                    result_ = search_gaps(l);
                    places_.reset();
                    ++serial_;
                    redone_ = cands.size();
                    return result_;
                }
                if (!(e->pose == c.pose && e->flex == edge.is_flex() && e->index == edge.source.index &&
                      e->plan == edge.source.plan)) {
                    s.look_again(*e);
                    s.unplace(*e, touched);
                }
            }
            e->seen = true;
            e->at = i;
            s.by[i] = e;
            if (e->redo) {
                e->pose = c.pose;
                e->flex = edge.is_flex();
                e->plan = edge.source.plan;
                e->index = edge.source.index;
                s.place(*e, touched);
            }
        }
        for (auto &[key, e] : s.entries)
            if (!e->seen) {
                s.unplace(*e, touched);
                gone.push_back(key);
                s.dropped.push_back(e.get());
            }
        s.keep(l, ends, cands);
        s.keep_index(ends, built);
    }

    // A cell that fills past the limit, or empties below it, changes the
    // pairs of every end in it.
    std::sort(touched.begin(), touched.end(),
              [](const Cell &a, const Cell &b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const Cell &c : touched) {
        auto it = s.cells.find(c);
        const std::size_t n = it == s.cells.end() ? 0 : it->second.size();
        const bool now = n > kGapMaxEndsPerCell;
        if (now != s.crowded.contains(c)) {
            if (now)
                s.crowded.insert(c);
            else
                s.crowded.erase(c);
            if (it != s.cells.end())
                for (Entry *e : it->second)
                    s.look_again(*e);
        }
        if (n == 0 && it != s.cells.end())
            s.cells.erase(it);
    }

    // The answer does not follow the pairs' order (it sorts them), so a
    // pair is dropped by moving the last into its place: a move among ten
    // thousand pairs does not shift the half of them after its own. The
    // ends looked at again or gone are looked up in a short sorted list,
    // not through each pair's two ends.
    s.dropped.insert(s.dropped.end(), s.redo.begin(), s.redo.end());
    std::sort(s.dropped.begin(), s.dropped.end(), std::less<>());
    const auto drops = [&](const Entry *e) {
        return std::binary_search(s.dropped.begin(), s.dropped.end(), e, std::less<>());
    };
    if (!s.dropped.empty())
        for (std::size_t i = 0; i < s.pairs.size();) {
            const Pair &p = s.pairs[i];
            if (!(drops(p.x) || drops(p.y))) {
                ++i;
                continue;
            }
            if (i + 1 < s.pairs.size())
                s.pairs[i] = std::move(s.pairs.back());
            s.pairs.pop_back();
        }
    s.dropped.clear();
    for (const EndKey &k : gone)
        s.entries.erase(k);
    if (!in_place)
        for (Pair &p : s.pairs) {
            p.x_index = p.x->at;
            p.y_index = p.y->at;
        }

    // Cells three apart hold every end a search from either side could
    // reach, however the cell numbers round. A pair of two ends looked at
    // again is taken from the earlier one's side.
    redone_ = 0;
    for (Entry *a : s.redo) {
        if (!a->in_grid)
            continue;
        ++redone_;
        const std::int64_t x0 = step(a->cell.x, -3), x1 = step(a->cell.x, 3), y0 = step(a->cell.y, -3),
                           y1 = step(a->cell.y, 3);
        for (std::int64_t x = x0;; ++x) {
            for (std::int64_t y = y0;; ++y) {
                auto it = s.cells.find(Cell{x, y});
                if (it != s.cells.end())
                    for (Entry *b : it->second) {
                        if (b == a || (b->redo && b->at < a->at))
                            continue;
                        Pair p{a, b, s.gap(*a, *b), s.gap(*b, *a), Vec2{a->pose.x, a->pose.y},
                               Vec2{b->pose.x, b->pose.y}, a->at, b->at};
                        if (p.xy || p.yx)
                            s.pairs.push_back(std::move(p));
                    }
                if (y >= y1)
                    break;
            }
            if (x >= x1)
                break;
        }
    }
    if (in_place && s.redo.empty() && s.have_result)
        return result_;

    // The answer is made anew in the room of the last one.
    GapSearch &out = result_;
    out.gaps.clear();
    out.crowded.clear();
    for (const Cell &c : s.crowded) {
        const std::vector<Entry *> &in = s.cells.at(c);
        const Entry *first = *std::min_element(in.begin(), in.end(),
                                               [](const Entry *a, const Entry *b) { return a->at < b->at; });
        out.crowded.push_back({first->at, {first->pose.x, first->pose.y}, in.size()});
    }
    std::sort(out.crowded.begin(), out.crowded.end(),
              [](const CrowdedEnds &a, const CrowdedEnds &b) { return a.first < b.first; });

    std::vector<State::Found> &found = s.found;
    found.clear();
    found.reserve(s.pairs.size());
    for (const Pair &p : s.pairs) {
        const bool x_first = p.x_index < p.y_index;
        const std::optional<NearGap> &g = x_first ? p.xy : p.yx;
        if (g)
            found.push_back({&*g, std::min(p.x_index, p.y_index), std::max(p.x_index, p.y_index),
                             x_first ? p.x_at : p.y_at, x_first ? p.y_at : p.x_at});
    }
    // As the whole search orders and takes them.
    std::sort(found.begin(), found.end(), [](const State::Found &x, const State::Found &y) {
        if (x.gap->distance_mm != y.gap->distance_mm)
            return x.gap->distance_mm < y.gap->distance_mm;
        return std::pair{x.i, x.j} < std::pair{y.i, y.j};
    });
    s.used.assign(s.by.size(), 0);
    if (places_)
        places_->clear();
    else
        places_.emplace();
    out.gaps.reserve(found.size());
    places_->reserve(found.size());
    for (const State::Found &f : found) {
        if (s.used[f.i] || s.used[f.j])
            continue;
        s.used[f.i] = s.used[f.j] = 1;
        out.gaps.push_back(*f.gap);
        places_->push_back({f.first, f.second});
    }
    s.have_result = true;
    ++serial_;
    return result_;
}

} // namespace cv
