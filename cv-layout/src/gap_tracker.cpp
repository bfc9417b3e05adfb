#include "cv/layout/gap_tracker.hpp"

#include <algorithm>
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
    bool seen = false, redo = false, gone = false;

    EdgeEnd edge_end() const { return EdgeEnd{edge, end}; }
};

// A pair of ends near each other, with its gap when either is the earlier
// candidate: the search takes a pair from the earlier end's side, and the
// order of two ends that stay may change with the lists around them.
struct Pair {
    Entry *x, *y;
    std::optional<NearGap> xy, yx;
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

    void reset(const Layout &l) {
        *this = State{};
        valid = true;
        open_gaps = l.plan_edits.open_gaps;
        for (const plan_edit::Bridge &g : open_gaps) {
            open.emplace(g.a.edge, g.a.end, g.b.edge, g.b.end);
            open.emplace(g.b.edge, g.b.end, g.a.edge, g.a.end);
        }
    }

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

const GapSearch &GapTracker::update(const Layout &l) {
    State &s = *state_;
    if (!s.valid || s.open_gaps != l.plan_edits.open_gaps)
        s.reset(l);

    const OpenEnds ends(l);
    const std::vector<GapCandidate> cands = gap_candidates(ends);
    for (auto &[key, e] : s.entries)
        e->seen = e->redo = false;

    std::vector<Cell> touched;
    std::vector<Entry *> by(cands.size(), nullptr);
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
            e->redo = true;
        } else {
            e = it->second.get();
            if (e->seen) {
                // Two open ends alike: the whole search says which is which.
                s.valid = false;
                result_ = search_gaps(l);
                redone_ = cands.size();
                return result_;
            }
            e->redo = !(e->pose == c.pose && e->flex == edge.is_flex() && e->index == edge.source.index &&
                        e->plan == edge.source.plan);
            if (e->redo)
                s.unplace(*e, touched);
        }
        e->seen = true;
        e->at = i;
        by[i] = e;
        if (e->redo) {
            e->pose = c.pose;
            e->flex = edge.is_flex();
            e->plan = edge.source.plan;
            e->index = edge.source.index;
            s.place(*e, touched);
        }
    }
    std::vector<EndKey> gone;
    for (auto &[key, e] : s.entries)
        if (!e->seen) {
            s.unplace(*e, touched);
            e->gone = true;
            gone.push_back(key);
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
                    e->redo = true;
        }
        if (n == 0 && it != s.cells.end())
            s.cells.erase(it);
    }

    std::erase_if(s.pairs, [](const Pair &p) { return p.x->redo || p.y->redo || p.x->gone || p.y->gone; });
    for (const EndKey &k : gone)
        s.entries.erase(k);

    // Cells three apart hold every end a search from either side could
    // reach, however the cell numbers round.
    redone_ = 0;
    for (Entry *a : by) {
        if (!a->redo || !a->in_grid)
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
                        Pair p{a, b, s.gap(*a, *b), s.gap(*b, *a)};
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

    GapSearch out;
    for (const Cell &c : s.crowded) {
        const std::vector<Entry *> &in = s.cells.at(c);
        const Entry *first = *std::min_element(in.begin(), in.end(),
                                               [](const Entry *a, const Entry *b) { return a->at < b->at; });
        out.crowded.push_back({first->at, {first->pose.x, first->pose.y}, in.size()});
    }
    std::sort(out.crowded.begin(), out.crowded.end(),
              [](const CrowdedEnds &a, const CrowdedEnds &b) { return a.first < b.first; });

    struct Found {
        const NearGap *gap;
        std::size_t i, j;
    };
    std::vector<Found> found;
    for (const Pair &p : s.pairs) {
        const bool x_first = p.x->at < p.y->at;
        const std::optional<NearGap> &g = x_first ? p.xy : p.yx;
        if (g)
            found.push_back({&*g, std::min(p.x->at, p.y->at), std::max(p.x->at, p.y->at)});
    }
    // As the whole search orders and takes them.
    std::sort(found.begin(), found.end(), [](const Found &x, const Found &y) {
        if (x.gap->distance_mm != y.gap->distance_mm)
            return x.gap->distance_mm < y.gap->distance_mm;
        return std::pair{x.i, x.j} < std::pair{y.i, y.j};
    });
    std::vector<char> used(cands.size(), 0);
    for (const Found &f : found) {
        if (used[f.i] || used[f.j])
            continue;
        used[f.i] = used[f.j] = 1;
        out.gaps.push_back(*f.gap);
    }
    result_ = std::move(out);
    return result_;
}

} // namespace cv
