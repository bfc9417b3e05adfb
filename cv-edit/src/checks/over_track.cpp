#include "checks/over_track.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/nem.hpp"
#include "cv/tracklib/library.hpp"
#include "grid_cells.hpp"
#include "near_place.hpp"
#include "systems.hpp"

namespace cv::edit::over_track {

namespace {

// Tracks within this of parallel where they are closest run together.
const double kParallelCos = std::cos(20.0 * 3.14159265358979323846 / 180.0);
// A way of track between two edges shorter than this many reaches joins
// them closely enough that they come near by their nature: the tracks
// beyond a turnout's legs, the slimmest turnouts' included.
constexpr double kNearWayReaches = 60;
// Over a length: more than this share of the reach along either track. A
// loose end may come up to the side of other track without lying over it.
constexpr double kLengthInReaches = 0.5;
// A crossing this close to an edge's end is where a loose end touches
// other track, not a crossing of two tracks.
constexpr double kEndMarginMm = 1;
// Samples per edge at most: a plan from a file may hold an edge of any
// length. A longer edge is sampled whole, farther apart.
constexpr std::size_t kMaxSamples = 100000;
// A cell of the search holding edges of more pieces than this, or more
// edges than that (a turntable's bridges all pass its middle), is a crowd:
// no track is laid so, and measuring its pairs would cost the square of
// what it holds.
constexpr std::size_t kCrowdPieces = 48;
constexpr std::size_t kCrowdEdges = 192;
// Segments of the fine samples under one box, and boxes under one box of
// the level above: a point farther than the reach from a box is farther
// from all that it holds.
constexpr std::size_t kBoxSegments = 32;

struct Box {
    Vec2 lo, hi;
    // Whether every point of the box is at least `d` from `p` (a little
    // more, against rounding).
    bool beyond(Vec2 p, double d) const {
        const double dx = std::max({lo.x - p.x, 0.0, p.x - hi.x});
        const double dy = std::max({lo.y - p.y, 0.0, p.y - hi.y});
        return std::hypot(dx, dy) > d * (1 + 1e-9) + 1e-9;
    }
};

Box box_of(const Vec2 *from, const Vec2 *to) {
    Box b{*from, *from};
    for (const Vec2 *q = from; q != to; ++q) {
        b.lo = {std::min(b.lo.x, q->x), std::min(b.lo.y, q->y)};
        b.hi = {std::max(b.hi.x, q->x), std::max(b.hi.y, q->y)};
    }
    return b;
}

struct Samples {
    std::vector<Vec2> pts;
    std::vector<double> along; // nominal mm
};

// Points along the edge no farther apart than `step` (farther where the
// edge is too long for `kMaxSamples` of them), both ends included.
void sample(const Edge &e, double step, Samples &out) {
    const double total = e.geometry_length();
    if (std::isfinite(total) && total / step > static_cast<double>(kMaxSamples - 1))
        step = total / static_cast<double>(kMaxSamples - 1);
    const std::vector<Vec2> shape = sample_points(e.geometry, step);
    if (shape.size() < 2)
        return;
    const double scale = e.length_mm / std::max(total, kMinDivisor);
    double run = 0;
    out.pts.push_back(shape.front());
    out.along.push_back(0);
    for (std::size_t i = 1; i < shape.size() && out.pts.size() < kMaxSamples; ++i) {
        const Vec2 a = shape[i - 1], b = shape[i];
        const double seg = Vec2::distance(a, b);
        const double want = std::ceil(seg / step);
        const double parts = want >= 1 && want < 1e9 ? want : 1;
        // The fill stops at the cap, whatever the segment asks for.
        const double room = static_cast<double>(kMaxSamples - out.pts.size());
        const auto n = static_cast<std::size_t>(std::min(parts, room));
        for (std::size_t k = 1; k <= n; ++k) {
            const double t = static_cast<double>(k) / parts;
            out.pts.push_back(a + t * (b - a));
            out.along.push_back((run + t * seg) * scale);
        }
        run += seg;
    }
}

Vec2 unit_or_zero(Vec2 v) {
    const double n = std::hypot(v.x, v.y);
    return n > kMinDivisor ? Vec2{v.x / n, v.y / n} : Vec2{0, 0};
}

// What the measure of a pair reads of an edge: an edge that keeps all of
// it keeps its measures with every other such edge.
struct EdgeShape {
    std::string id, a, b;
    Geometry geometry;
    double length_mm = 0;
    PieceRef source;
    bool guide = false;
    bool same_as(const Edge &e) const {
        return length_mm == e.length_mm && guide == e.guide && id == e.id && a == e.a && b == e.b &&
               source == e.source && geometry == e.geometry;
    }
};

// One side of a pair's measure: the samples of one edge beside the other.
struct Half {
    double run = 0; // the longest run of consecutive samples, nominal mm along this edge
    std::vector<Place> places; // as (along here, along there)
    double closest = std::numeric_limits<double>::infinity();
    Place closest_at;
    double cos_there = 0;
};

struct PairLook {
    Half from_lo, from_hi; // of the pair's lower slot beside the higher, and the other way
    std::optional<bool> near_way;
    std::uint64_t near_way_graph = 0; // the track graph `near_way` was found on
};

struct Fine {
    Samples s;
    // levels[0] holds a box per `kBoxSegments` segments, each level above a
    // box per `kBoxSegments` boxes of the one below, up to one of at most
    // `kBoxSegments`. A sample then tests the boxes near it and a few
    // dozen more, not every box of a long edge: an edge of 100,000 samples
    // beside another took each of its samples past 3,000 boxes.
    std::vector<std::vector<Box>> levels;
    Box all;
    bool made = false;
};

// An edge as the search keeps it; its place in the plan changes with edits
// before it, the slot does not.
struct Slot {
    EdgeShape shape;
    std::size_t piece = 0;
    double reach = 0, step = 0;
    bool used = false;
    bool live = false;
    std::size_t index = 0; // in the layout's edges at the last search
    std::vector<drc::Cell> cells;
    std::vector<std::uint32_t> partners; // slots with a kept measure
    Fine fine;
};

std::uint64_t pair_key(std::uint32_t x, std::uint32_t y) {
    const auto [lo, hi] = std::minmax(x, y);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

// Track lengths between nodes, for the ways of track that join two edges.
class TrackGraph {
public:
    explicit TrackGraph(const Layout &l) {
        std::unordered_map<std::string_view, std::size_t> numbers;
        numbers.reserve(2 * l.edges.size());
        ends_.reserve(l.edges.size());
        for (const Edge &e : l.edges) {
            const std::size_t a = numbers.try_emplace(e.a, numbers.size()).first->second;
            const std::size_t b = numbers.try_emplace(e.b, numbers.size()).first->second;
            ends_.push_back({a, b});
        }
        adj_.resize(numbers.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const double len = std::isfinite(l.edges[i].length_mm) ? std::max(l.edges[i].length_mm, 0.0) : 0.0;
            adj_[ends_[i][0]].push_back({ends_[i][1], len});
            adj_[ends_[i][1]].push_back({ends_[i][0], len});
        }
    }
    // Whether a way of at most `limit` mm leads from an end of edge `a` to one of edge `b`.
    bool joined_within(std::size_t a, std::size_t b, double limit) const {
        const std::array<std::size_t, 2> from = ends_[a], to = ends_[b];
        std::unordered_map<std::size_t, double> best;
        using Entry = std::pair<double, std::size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        for (std::size_t n : from) {
            best[n] = 0;
            open.push({0, n});
        }
        while (!open.empty()) {
            const auto [d, n] = open.top();
            open.pop();
            if (n == to[0] || n == to[1])
                return true;
            if (d > best[n])
                continue;
            for (const auto &[m, len] : adj_[n]) {
                const double next = d + len;
                if (next > limit)
                    continue;
                auto [it, fresh] = best.try_emplace(m, next);
                if (!fresh && it->second <= next)
                    continue;
                it->second = next;
                open.push({next, m});
            }
        }
        return false;
    }

private:
    std::vector<std::array<std::size_t, 2>> ends_;
    std::vector<std::vector<std::pair<std::size_t, double>>> adj_;
};

// The longest run of consecutive samples, in nominal mm along the edge.
double longest_run(std::vector<std::pair<std::uint32_t, double>> &near) {
    std::sort(near.begin(), near.end());
    double best = 0;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= near.size(); ++i)
        if (i == near.size() || near[i].first != near[i - 1].first + 1) {
            best = std::max(best, std::abs(near[i - 1].second - near[start].second));
            start = i;
        }
    return best;
}

// The nearest point of another edge's segments to a sample, the first of
// equally near segments: its distance, where it lies along that edge,
// whether it is past that edge's end, and its segment's direction.
struct Nearest {
    double best = std::numeric_limits<double>::infinity(), along = 0;
    bool beyond = false;
    Vec2 dir{0, 0};
};

// Brings into `n` the segments under the boxes `first` to `last` of
// `level`, in the segments' order; a box beyond the reach is passed over
// with all it holds, since none of its segments could be the nearest that
// counts.

void nearest_in(const Fine &fb, Vec2 p, double reach, std::size_t level, std::size_t first,
                std::size_t last, Nearest &n) {
    const Samples &sb = fb.s;
    const std::vector<Box> &boxes = fb.levels[level];
    for (std::size_t box = first; box < last; ++box) {
        if (boxes[box].beyond(p, reach))
            continue;
        if (level > 0) {
            nearest_in(fb, p, reach, level - 1, box * kBoxSegments,
                       std::min((box + 1) * kBoxSegments, fb.levels[level - 1].size()), n);
            continue;
        }
        const std::size_t end = std::min((box + 1) * kBoxSegments, sb.pts.size() - 1);
        for (std::size_t s = box * kBoxSegments; s < end; ++s) {
            const Vec2 u = sb.pts[s], uv = sb.pts[s + 1] - u;
            const double len2 = uv.dot(uv);
            const double t = len2 > 0 ? std::clamp((p - u).dot(uv) / len2, 0.0, 1.0) : 0.0;
            const double d = Vec2::distance(u + t * uv, p);
            if (!(d < n.best))
                continue;
            n.best = d;
            n.along = sb.along[s] + t * (sb.along[s + 1] - sb.along[s]);
            n.beyond = (s == 0 && t <= 0) || (s + 2 == sb.pts.size() && t >= 1);
            n.dir = uv;
        }
    }
}

// The samples of `sa` beside the track of `sb` within `reach`.
Half look(const Samples &sa, const Fine &fb, double reach) {
    Half f;
    const Samples &sb = fb.s;
    if (sa.pts.size() < 2 || sb.pts.size() < 2 || fb.levels.empty())
        return f;
    std::vector<std::pair<std::uint32_t, double>> near;
    for (std::size_t k = 0; k < sa.pts.size(); ++k) {
        const Vec2 p = sa.pts[k];
        if (fb.all.beyond(p, reach))
            continue;
        Nearest n;
        nearest_in(fb, p, reach, fb.levels.size() - 1, 0, fb.levels.back().size(), n);
        if (!(n.best < reach) || n.beyond)
            continue;
        near.push_back({static_cast<std::uint32_t>(k), sa.along[k]});
        f.places.push_back({sa.along[k], n.along});
        if (n.best < f.closest) {
            f.closest = n.best;
            f.closest_at = {sa.along[k], n.along};
            const std::size_t from = k + 1 < sa.pts.size() ? k : k - 1;
            f.cos_there = std::abs(unit_or_zero(sa.pts[from + 1] - sa.pts[from]).dot(unit_or_zero(n.dir)));
        }
    }
    f.run = longest_run(near);
    return f;
}

using PieceKey = std::tuple<std::string, std::size_t, std::string>;

constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

// What one search works out of the layout before it measures.
struct Renewal {
    std::vector<std::uint32_t> slot_of; // of each edge
    std::vector<char> kept;             // per slot of the last search: an edge kept it
    std::vector<std::uint32_t> made;    // the slots of the edges new to the search
    std::vector<drc::Cell> touched;     // the cells of the edges that went and came
};

// The crossings in plan by the pair of edge positions, at their places.
using Crossings = std::map<std::pair<std::size_t, std::size_t>, Place>;

// Whether a search with `focus` looks at the pairs of edge `i`.
bool wanted(std::span<const char> focus, std::size_t i) {
    return focus.empty() || (i < focus.size() && focus[i]);
}

} // namespace

struct Searcher::State {
    // What decides the reaches, kept to tell when they are looked up again.
    const tracklib::Library *library = nullptr;
    ReachInputs reach_inputs;
    std::map<std::string, std::size_t, std::less<>> part_counts; // the edges of each part number
    bool parts_changed = false; // a part number came or went
    std::unique_ptr<PieceSystems> systems;
    double cell = 0;
    // Whether the slots can be found again by edge id: no two edges shared one.
    bool by_id_whole = true;
    std::size_t reaches_looked_up = 0; // by the last run

    std::vector<Slot> slots;
    std::vector<std::uint32_t> free;
    std::unordered_map<std::string, std::uint32_t> by_id;
    std::vector<std::uint32_t> slot_at; // of each edge at the last search
    std::unordered_map<drc::Cell, std::vector<std::uint32_t>, drc::CellHash> cells;
    std::unordered_set<drc::Cell, drc::CellHash> crowded;
    std::unordered_map<std::uint64_t, PairLook> pairs;
    // The pieces by number: the edges of one placed piece (a turnout's
    // legs, a diamond's two tracks, a turntable's) share one; every flex
    // edge is a piece of its own.
    std::map<PieceKey, std::size_t> piece_numbers;
    std::size_t next_piece = 0;
    // Changes whenever the track graph may have: the ways of track kept
    // with the pairs hold for one graph.
    std::uint64_t graph_number = 0;

    Found run(const Layout &l, const tracklib::Library &lib, const std::vector<grade_check::PlanHit> &hits,
              std::span<const char> focus);

private:
    // `run`'s search from what is kept: none when what decides the reaches
    // or the cells changed, or the slots cannot be told apart by id. Its
    // steps follow.
    std::optional<Found> update(const Layout &l, const tracklib::Library &lib,
                                const std::vector<grade_check::PlanHit> &hits, std::span<const char> focus);
    // Each edge to its slot, kept where its shape is (looked for at its
    // place of the last search first, then by id); false when an id came
    // twice.
    bool match(const Layout &l, bool fresh, Renewal &r);
    // The slots of the edges that went dropped, and new ones made for the
    // edges that came; the track graph's number moves when they differ.
    void renew(const Layout &l, bool fresh, Renewal &r);
    // The new slots' reaches; false when what decides them changed one kept.
    bool set_reaches(const Layout &l, const tracklib::Library &lib, bool fresh, const Renewal &r);
    // Brings what decides the reaches to `l`: the source numbers of the
    // added pieces whose entry came, went or changed (the kept edges whose
    // reach may have changed), or none when any kept edge's may have.
    std::optional<std::vector<std::size_t>> renew_inputs(const Layout &l, const tracklib::Library &lib, bool fresh);
    // The new slots' cells; false when the cells' size changed or a cell
    // the edges reached became a crowd or stopped being one.
    bool set_cells(const Layout &l, bool fresh, Renewal &r);
    // The pairs of each new slot wanted with the slots beside it measured,
    // and those that come close kept.
    void measure(const Layout &l, const std::vector<std::uint32_t> &made, std::span<const char> focus);
    // The pairs of `hits` that cross in plan, away from their ends.
    Crossings crossings(const Layout &l, const std::vector<std::uint32_t> &slot_of,
                        const std::vector<grade_check::PlanHit> &hits, std::span<const char> focus) const;
    // The stretches of the kept pairs and the crossings, in (a, b) order.
    void add_stretches(const Layout &l, const std::vector<std::uint32_t> &slot_of, Crossings crossing,
                       std::span<const char> focus, Found &out);
    void add_crowds(const std::vector<std::uint32_t> &slot_of, std::span<const char> focus, Found &out) const;
    // Two slots of different pieces that share no node.
    bool apart(std::uint32_t x, std::uint32_t y) const;
    void drop(std::uint32_t slot);
    std::uint32_t take_slot();
    bool is_crowded(const drc::Cell &c) const;
    const Fine &fine(std::uint32_t slot, const Layout &l);
};

std::uint32_t Searcher::State::take_slot() {
    if (!free.empty()) {
        const std::uint32_t s = free.back();
        free.pop_back();
        return s;
    }
    slots.emplace_back();
    return static_cast<std::uint32_t>(slots.size() - 1);
}

void Searcher::State::drop(std::uint32_t slot) {
    Slot &s = slots[slot];
    for (const drc::Cell &c : s.cells) {
        auto it = cells.find(c);
        if (it == cells.end())
            continue;
        std::erase(it->second, slot);
        if (it->second.empty())
            cells.erase(it);
    }
    for (std::uint32_t p : s.partners) {
        pairs.erase(pair_key(slot, p));
        std::erase(slots[p].partners, slot);
    }
    if (by_id_whole) {
        auto it = by_id.find(s.shape.id);
        if (it != by_id.end() && it->second == slot)
            by_id.erase(it);
    }
    if (auto it = part_counts.find(s.shape.source.part_no); it != part_counts.end() && --it->second == 0) {
        part_counts.erase(it);
        parts_changed = true;
    }
    s = Slot{};
    free.push_back(slot);
}

bool Searcher::State::is_crowded(const drc::Cell &c) const {
    auto it = cells.find(c);
    if (it == cells.end())
        return false;
    const std::vector<std::uint32_t> &in = it->second;
    if (in.size() > kCrowdEdges)
        return true;
    if (in.size() <= kCrowdPieces)
        return false;
    std::vector<std::size_t> pieces;
    pieces.reserve(in.size());
    for (std::uint32_t s : in)
        pieces.push_back(slots[s].piece);
    std::sort(pieces.begin(), pieces.end());
    return static_cast<std::size_t>(std::unique(pieces.begin(), pieces.end()) - pieces.begin()) > kCrowdPieces;
}

const Fine &Searcher::State::fine(std::uint32_t slot, const Layout &l) {
    Slot &s = slots[slot];
    if (!s.fine.made) {
        sample(l.edges[s.index], s.step, s.fine.s);
        const std::vector<Vec2> &pts = s.fine.s.pts;
        if (pts.size() >= 2) {
            s.fine.all = box_of(pts.data(), pts.data() + pts.size());
            std::vector<Box> &segments = s.fine.levels.emplace_back();
            for (std::size_t from = 0; from + 1 < pts.size(); from += kBoxSegments) {
                const std::size_t to = std::min(from + kBoxSegments, pts.size() - 1);
                segments.push_back(box_of(pts.data() + from, pts.data() + to + 1));
            }
            while (s.fine.levels.back().size() > kBoxSegments) {
                std::vector<Box> above;
                const std::vector<Box> &below = s.fine.levels.back();
                for (std::size_t from = 0; from < below.size(); from += kBoxSegments) {
                    const std::size_t to = std::min(from + kBoxSegments, below.size());
                    Box b = below[from];
                    for (std::size_t k = from + 1; k < to; ++k)
                        b = {{std::min(b.lo.x, below[k].lo.x), std::min(b.lo.y, below[k].lo.y)},
                             {std::max(b.hi.x, below[k].hi.x), std::max(b.hi.y, below[k].hi.y)}};
                    above.push_back(b);
                }
                s.fine.levels.push_back(std::move(above));
            }
        }
        s.fine.made = true;
    }
    return s.fine;
}

Found Searcher::State::run(const Layout &l, const tracklib::Library &lib,
                           const std::vector<grade_check::PlanHit> &hits, std::span<const char> focus) {
    reaches_looked_up = 0;
    if (auto found = update(l, lib, hits, focus))
        return std::move(*found);
    // What decides the reaches or the cells changed: everything is measured anew.
    const std::size_t looked_up = reaches_looked_up;
    *this = State{};
    Found found = *update(l, lib, hits, focus);
    reaches_looked_up += looked_up;
    return found;
}

std::optional<Found> Searcher::State::update(const Layout &l, const tracklib::Library &lib,
                                             const std::vector<grade_check::PlanHit> &hits,
                                             std::span<const char> focus) {
    const bool fresh = slots.empty();
    if (!fresh && (!by_id_whole || library != &lib))
        return std::nullopt;
    library = &lib;
    Renewal r;
    if (!match(l, fresh, r))
        return std::nullopt;
    renew(l, fresh, r);
    if (!set_reaches(l, lib, fresh, r) || !set_cells(l, fresh, r))
        return std::nullopt;
    measure(l, r.made, focus);
    Found out;
    add_stretches(l, r.slot_of, crossings(l, r.slot_of, hits, focus), focus, out);
    add_crowds(r.slot_of, focus, out);
    return out;
}

bool Searcher::State::match(const Layout &l, bool fresh, Renewal &r) {
    const std::size_t n = l.edges.size();
    r.slot_of.assign(n, kNoSlot);
    r.kept.assign(slots.size(), 0);
    if (fresh) {
        std::unordered_set<std::string_view> ids;
        ids.reserve(n);
        for (const Edge &e : l.edges)
            if (!ids.insert(e.id).second)
                by_id_whole = false;
        return true;
    }
    // An edge is looked for at its place of the last search, then a few
    // places about where the edge before it was found (a delete or its undo
    // moves the edges after it by as many places), then by id.
    const auto n_before = static_cast<std::ptrdiff_t>(slot_at.size());
    std::ptrdiff_t shift = 0; // where the edge before was found, less its place now
    for (std::size_t i = 0; i < n; ++i) {
        const Edge &e = l.edges[i];
        auto keeps = [&](std::uint32_t k) { return slots[k].live && !r.kept[k] && slots[k].shape.same_as(e); };
        const auto at = static_cast<std::ptrdiff_t>(i);
        std::uint32_t k = kNoSlot;
        if (at < n_before && slot_at[i] != kNoSlot && keeps(slot_at[i]))
            k = slot_at[i];
        if (k == kNoSlot) {
            const std::ptrdiff_t place = place_near(at, shift, n_before, [&](std::ptrdiff_t near) {
                const std::uint32_t there = slot_at[static_cast<std::size_t>(near)];
                return there != kNoSlot && slots[there].shape.id == e.id && keeps(there);
            });
            if (place >= 0)
                k = slot_at[static_cast<std::size_t>(place)];
        }
        if (k == kNoSlot) {
            auto it = by_id.find(e.id);
            k = it != by_id.end() && keeps(it->second) ? it->second : kNoSlot;
        }
        if (k != kNoSlot) {
            r.slot_of[i] = k;
            r.kept[k] = 1;
            shift = static_cast<std::ptrdiff_t>(slots[k].index) - at;
        }
    }
    // An id twice: the slots cannot be told apart by it any more.
    std::unordered_set<std::string_view> new_ids;
    for (std::size_t i = 0; i < n; ++i) {
        if (r.slot_of[i] != kNoSlot)
            continue;
        auto it = by_id.find(l.edges[i].id);
        if ((it != by_id.end() && r.kept[it->second]) || !new_ids.insert(l.edges[i].id).second)
            return false;
    }
    return true;
}

void Searcher::State::renew(const Layout &l, bool fresh, Renewal &r) {
    // The edges that went and came, as the track graph sees them.
    using GraphEdge = std::tuple<std::string, std::string, double>;
    auto graph_edge = [](const std::string &a, const std::string &b, double len) {
        return GraphEdge{a, b, std::isfinite(len) ? std::max(len, 0.0) : 0.0};
    };
    std::vector<GraphEdge> gone, came;
    for (std::uint32_t k = 0; k < r.kept.size(); ++k)
        if (slots[k].live && !r.kept[k]) {
            gone.push_back(graph_edge(slots[k].shape.a, slots[k].shape.b, slots[k].shape.length_mm));
            r.touched.insert(r.touched.end(), slots[k].cells.begin(), slots[k].cells.end());
            drop(k);
        }
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (r.slot_of[i] != kNoSlot) {
            slots[r.slot_of[i]].index = i;
            continue;
        }
        const Edge &e = l.edges[i];
        const std::uint32_t id = take_slot();
        r.slot_of[i] = id;
        r.made.push_back(id);
        Slot &s = slots[id];
        s.live = true;
        s.index = i;
        s.shape = {e.id, e.a, e.b, e.geometry, e.length_mm, e.source, e.guide};
        came.push_back(graph_edge(e.a, e.b, e.length_mm));
        if (by_id_whole)
            by_id[e.id] = id;
        if (++part_counts[e.source.part_no] == 1)
            parts_changed = true;
        if (e.is_flex())
            s.piece = next_piece++;
        else {
            auto [it, added_now] = piece_numbers.try_emplace(
                PieceKey{e.source.plan, e.source.index, e.source.part_no}, next_piece);
            if (added_now)
                ++next_piece;
            s.piece = it->second;
        }
    }
    slot_at = r.slot_of;
    std::sort(gone.begin(), gone.end());
    std::sort(came.begin(), came.end());
    if (fresh || gone != came)
        ++graph_number;
}

std::optional<std::vector<std::size_t>> Searcher::State::renew_inputs(const Layout &l, const tracklib::Library &lib,
                                                                       bool fresh) {
    const bool parts = std::exchange(parts_changed, false);
    if (fresh || !systems || reach_inputs.scale != l.settings.limits().scale ||
        reach_inputs.systems != l.settings.systems) {
        reach_inputs = ReachInputs::of(l);
        systems = std::make_unique<PieceSystems>(lib, l);
        return std::nullopt;
    }
    const std::vector<AddedPiece> &added = l.plan_edits.added;
    const std::vector<ReachInputs::Added> &was = reach_inputs.added;
    auto same = [&](std::size_t k, std::size_t j) {
        const ReachInputs::Added &x = was[k];
        const AddedPiece &y = added[j];
        return x.id == y.id && x.part_no == y.part_no && reach_inputs.added_systems[x.system] == y.system;
    };
    // A delete or its undo takes away or puts back a piece or a few in one
    // place of the list: what lies before and after them is as it was.
    std::size_t front = 0, back = 0;
    while (front < was.size() && front < added.size() && same(front, front))
        ++front;
    while (back < was.size() - front && back < added.size() - front &&
           same(was.size() - 1 - back, added.size() - 1 - back))
        ++back;
    const std::size_t went_end = was.size() - back, came_end = added.size() - back;
    if (!parts && front == went_end && front == came_end)
        return std::vector<std::size_t>{};
    ReachInputs now = ReachInputs::of(l);
    // The systems preferred follow the plan's systems, else its part numbers
    // and the order of the added pieces' systems; the edges' part numbers
    // stand while none came or went (`parts`), and an added piece's counts
    // only where no edge has it.
    bool preferred_stand = !l.settings.systems.empty();
    if (!preferred_stand) {
        preferred_stand = !parts && now.added_systems == reach_inputs.added_systems;
        for (std::size_t k = front; preferred_stand && k < went_end; ++k)
            preferred_stand = part_counts.contains(was[k].part_no);
        for (std::size_t j = front; preferred_stand && j < came_end; ++j)
            preferred_stand = part_counts.contains(added[j].part_no);
    }
    if (!preferred_stand) {
        std::vector<std::string> preferred = systems_used(l, lib);
        if (preferred != systems->preferred()) {
            reach_inputs = std::move(now);
            systems = std::make_unique<PieceSystems>(lib, l, std::move(preferred));
            return std::nullopt;
        }
    }
    // The systems preferred stand: an edge's system changes only where it is
    // of an added piece whose id had an entry that came or went (the first
    // entry of an id is the piece's).
    std::vector<std::string_view> went_ids;
    std::vector<std::pair<std::string_view, std::string_view>> came;
    std::vector<std::size_t> changed;
    auto note = [&](std::string_view id) {
        std::size_t n = 0;
        if (id.size() < 2 || id[0] != 'p')
            return;
        const auto [end, ec] = std::from_chars(id.data() + 1, id.data() + id.size(), n);
        // Only "p<n>" as `std::to_string` writes it names the piece of an edge.
        if (ec == std::errc{} && end == id.data() + id.size() && (id[1] != '0' || id.size() == 2) &&
            n <= std::numeric_limits<std::size_t>::max() - kAddedPieceIndexBase)
            changed.push_back(kAddedPieceIndexBase + n);
    };
    for (std::size_t k = front; k < went_end; ++k) {
        went_ids.push_back(was[k].id);
        note(was[k].id);
    }
    for (std::size_t j = front; j < came_end; ++j) {
        came.emplace_back(added[j].id, added[j].system);
        note(added[j].id);
    }
    if (!systems->renew_added(went_ids, came))
        systems = std::make_unique<PieceSystems>(lib, l, systems->preferred());
    reach_inputs = std::move(now);
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

bool Searcher::State::set_reaches(const Layout &l, const tracklib::Library &lib, bool fresh, const Renewal &r) {
    // Each system's half spacing. What decides them changed for the kept
    // edges `changed` names (all of them when none): each must keep its own.
    const std::optional<std::vector<std::size_t>> changed = renew_inputs(l, lib, fresh);
    const double nem_spacing = nem::track_spacing(reach_inputs.scale).first;
    std::unordered_map<std::string, double> by_system;
    auto reach_of = [&](const Edge &e) {
        if (e.guide || !(e.length_mm > 0) || !std::isfinite(e.length_mm))
            return 0.0;
        auto [it, first] = by_system.try_emplace(systems->of(e));
        if (first) {
            const std::optional<double> given = lib.track_spacing_mm(it->first);
            const double spacing = given && *given > 0 && std::isfinite(*given) ? *given : nem_spacing;
            it->second = spacing / 2;
        }
        return it->second;
    };
    auto may_change = [&](const Edge &e) {
        return !changed || (e.source.index >= kAddedPieceIndexBase &&
                            std::binary_search(changed->begin(), changed->end(), e.source.index));
    };
    if (!fresh && (!changed || !changed->empty()))
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            if (const std::uint32_t k = r.slot_of[i]; r.kept.size() > k && r.kept[k] && may_change(l.edges[i])) {
                ++reaches_looked_up;
                if (reach_of(l.edges[i]) != slots[k].reach)
                    return false;
            }
    reaches_looked_up += r.made.size();
    for (std::uint32_t id : r.made) {
        Slot &s = slots[id];
        s.reach = reach_of(l.edges[s.index]);
        s.used = s.reach > 0 && std::isfinite(s.reach);
    }
    return true;
}

bool Searcher::State::set_cells(const Layout &l, bool fresh, Renewal &r) {
    // Every point of an edge lies in a cell of the chain of its coarse
    // samples: two centre lines within reach lie in neighbouring cells.
    double size = 0;
    for (const Slot &s : slots)
        if (s.live && s.reach > 0 && std::isfinite(s.reach))
            size = std::max(size, 3 * s.reach);
    if (!fresh && size != cell)
        return false;
    cell = size;
    for (std::uint32_t id : r.made) {
        Slot &s = slots[id];
        if (!s.used)
            continue;
        s.step = std::clamp(s.reach / 3, 2.0, 10.0);
        Samples coarse;
        sample(l.edges[s.index], s.reach, coarse);
        s.used = coarse.pts.size() >= 2;
        if (!s.used)
            continue;
        for (std::size_t k = 1; k < coarse.pts.size(); ++k)
            drc::cells_along(coarse.pts[k - 1], coarse.pts[k], cell, kMaxSamples,
                             [&](const drc::Cell &c) { s.cells.push_back(c); });
        std::sort(s.cells.begin(), s.cells.end());
        s.cells.erase(std::unique(s.cells.begin(), s.cells.end()), s.cells.end());
        for (const drc::Cell &c : s.cells)
            cells[c].push_back(id);
        r.touched.insert(r.touched.end(), s.cells.begin(), s.cells.end());
    }
    if (fresh) {
        for (const auto &[c, in] : cells)
            if (is_crowded(c))
                crowded.insert(c);
        return true;
    }
    for (const drc::Cell &c : r.touched)
        if (is_crowded(c) != crowded.contains(c))
            return false; // the pairs of other edges there come or go
    return true;
}

bool Searcher::State::apart(std::uint32_t x, std::uint32_t y) const {
    const Slot &a = slots[x], &b = slots[y];
    return x != y && a.piece != b.piece && a.shape.a != b.shape.a && a.shape.a != b.shape.b &&
           a.shape.b != b.shape.a && a.shape.b != b.shape.b;
}

void Searcher::State::measure(const Layout &l, const std::vector<std::uint32_t> &made, std::span<const char> focus) {
    // The pairs to measure: a new edge and every edge in its cells and
    // their neighbours, crowds left out; a pair of new edges from the lower.
    std::vector<char> is_new(slots.size(), 0);
    for (std::uint32_t id : made)
        if (wanted(focus, slots[id].index))
            is_new[id] = 1;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_now;
    for (std::uint32_t x : made) {
        if (!is_new[x] || !slots[x].used)
            continue;
        for (const drc::Cell &c : slots[x].cells) {
            if (crowded.contains(c))
                continue;
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy) {
                    const drc::Cell d{c.first + dx, c.second + dy};
                    auto other = cells.find(d);
                    if (other == cells.end() || crowded.contains(d))
                        continue;
                    for (std::uint32_t y : other->second)
                        if ((!is_new[y] || x < y) && apart(x, y))
                            pairs_now.push_back(std::minmax(x, y));
                }
        }
    }
    std::sort(pairs_now.begin(), pairs_now.end());
    pairs_now.erase(std::unique(pairs_now.begin(), pairs_now.end()), pairs_now.end());
    for (const auto &[x, y] : pairs_now) {
        const Fine &fx = fine(x, l), &fy = fine(y, l);
        const double reach = std::max(slots[x].reach, slots[y].reach);
        PairLook look_now{look(fx.s, fy, reach), look(fy.s, fx, reach), std::nullopt, 0};
        if (look_now.from_lo.places.empty() && look_now.from_hi.places.empty())
            continue;
        pairs[pair_key(x, y)] = std::move(look_now);
        slots[x].partners.push_back(y);
        slots[y].partners.push_back(x);
    }
}

Crossings Searcher::State::crossings(const Layout &l, const std::vector<std::uint32_t> &slot_of,
                                     const std::vector<grade_check::PlanHit> &hits,
                                     std::span<const char> focus) const {
    const std::size_t n = l.edges.size();
    Crossings crossing;
    for (const grade_check::PlanHit &h : hits) {
        if (h.a >= n || h.b >= n)
            continue;
        const std::uint32_t x = slot_of[h.a], y = slot_of[h.b];
        if (!slots[x].used || !slots[y].used || !apart(x, y) || (!wanted(focus, h.a) && !wanted(focus, h.b)))
            continue;
        const Edge &ea = l.edges[h.a], &eb = l.edges[h.b];
        if (h.along_a_mm < kEndMarginMm || h.along_a_mm > ea.length_mm - kEndMarginMm ||
            h.along_b_mm < kEndMarginMm || h.along_b_mm > eb.length_mm - kEndMarginMm)
            continue;
        const bool in_order = h.a < h.b;
        crossing.try_emplace(std::minmax(h.a, h.b), in_order ? Place{h.along_a_mm, h.along_b_mm}
                                                              : Place{h.along_b_mm, h.along_a_mm});
    }
    return crossing;
}

void Searcher::State::add_stretches(const Layout &l, const std::vector<std::uint32_t> &slot_of,
                                    Crossings crossing, std::span<const char> focus, Found &out) {
    std::optional<TrackGraph> ways;
    auto emit = [&](std::size_t a, std::size_t b, const Half *ab, const Half *ba, PairLook *kept) {
        Stretch s;
        s.a = a;
        s.b = b;
        s.reach_mm = std::max(slots[slot_of[a]].reach, slots[slot_of[b]].reach);
        double run = 0, closest = std::numeric_limits<double>::infinity();
        double cos_there = 1;
        if (ab) {
            run = std::max(run, ab->run);
            s.places = ab->places;
            closest = ab->closest;
            s.closest = ab->closest_at;
            cos_there = ab->cos_there;
        }
        if (ba) {
            run = std::max(run, ba->run);
            for (const Place &p : ba->places)
                s.places.push_back({p.along_b_mm, p.along_a_mm});
            if (ba->closest < closest) {
                closest = ba->closest;
                s.closest = {ba->closest_at.along_b_mm, ba->closest_at.along_a_mm};
                cos_there = ba->cos_there;
            }
        }
        auto cross = crossing.find({a, b});
        s.crosses = cross != crossing.end();
        if (s.crosses) {
            s.places.push_back(cross->second);
            if (!ab && !ba)
                s.closest = cross->second;
        }
        s.parallel = cos_there >= kParallelCos;
        if (!s.crosses && !(run > s.reach_mm * kLengthInReaches))
            return;
        if (!s.crosses) {
            if (kept && kept->near_way && kept->near_way_graph == graph_number) {
                s.near_way = *kept->near_way;
            } else {
                if (!ways)
                    ways.emplace(l);
                s.near_way = ways->joined_within(a, b, kNearWayReaches * s.reach_mm);
                if (kept) {
                    kept->near_way = s.near_way;
                    kept->near_way_graph = graph_number;
                }
            }
        }
        out.stretches.push_back(std::move(s));
    };
    for (auto &[key, look_kept] : pairs) {
        const auto lo = static_cast<std::uint32_t>(key >> 32), hi = static_cast<std::uint32_t>(key & 0xffffffffu);
        const std::size_t ia = slots[lo].index, ib = slots[hi].index;
        if (!wanted(focus, ia) && !wanted(focus, ib))
            continue;
        const Half &from_lo = look_kept.from_lo, &from_hi = look_kept.from_hi;
        const Half *ab = ia < ib ? &from_lo : &from_hi, *ba = ia < ib ? &from_hi : &from_lo;
        emit(std::min(ia, ib), std::max(ia, ib), ab->places.empty() ? nullptr : ab,
             ba->places.empty() ? nullptr : ba, &look_kept);
        if (crossing.contains({std::min(ia, ib), std::max(ia, ib)}))
            crossing.erase({std::min(ia, ib), std::max(ia, ib)});
    }
    for (const auto &[key, at] : crossing)
        emit(key.first, key.second, nullptr, nullptr, nullptr);
    std::sort(out.stretches.begin(), out.stretches.end(), [](const Stretch &x, const Stretch &y) {
        return std::pair(x.a, x.b) < std::pair(y.a, y.b);
    });
}

void Searcher::State::add_crowds(const std::vector<std::uint32_t> &slot_of, std::span<const char> focus,
                                 Found &out) const {
    const std::size_t n = slot_of.size();
    for (const drc::Cell &c : crowded) {
        const std::vector<std::uint32_t> &in = cells.at(c);
        std::size_t first = n, any_wanted = 0;
        for (std::uint32_t s : in) {
            first = std::min(first, slots[s].index);
            any_wanted += wanted(focus, slots[s].index) ? 1 : 0;
        }
        if (!any_wanted)
            continue;
        const std::size_t first_piece = slots[slot_of[first]].piece;
        std::optional<std::size_t> last;
        std::vector<std::size_t> pieces;
        for (std::uint32_t s : in) {
            pieces.push_back(slots[s].piece);
            if (slots[s].piece != first_piece && (!last || slots[s].index > *last))
                last = slots[s].index;
        }
        if (!last)
            continue; // the edges of one piece: never a pair
        std::sort(pieces.begin(), pieces.end());
        const auto count = static_cast<std::size_t>(std::unique(pieces.begin(), pieces.end()) - pieces.begin());
        out.crowds.push_back({first, *last, count,
                              {(static_cast<double>(c.first) + 0.5) * cell, (static_cast<double>(c.second) + 0.5) * cell}});
    }
    std::sort(out.crowds.begin(), out.crowds.end(), [](const Crowd &x, const Crowd &y) {
        return std::tuple(x.first, x.last, x.at.x, x.at.y) < std::tuple(y.first, y.last, y.at.x, y.at.y);
    });
}

ReachInputs ReachInputs::of(const Layout &l) {
    ReachInputs in{l.settings.limits().scale, l.settings.systems, {}, {}};
    in.added.reserve(l.plan_edits.added.size());
    std::size_t last = 0;
    for (const AddedPiece &a : l.plan_edits.added) {
        // Pieces laid in a row are mostly of the system before them.
        if (in.added_systems.empty() || in.added_systems[last] != a.system) {
            auto it = std::find(in.added_systems.begin(), in.added_systems.end(), a.system);
            last = static_cast<std::size_t>(it - in.added_systems.begin());
            if (it == in.added_systems.end())
                in.added_systems.push_back(a.system);
        }
        in.added.push_back({a.id, last, a.part_no});
    }
    return in;
}

bool ReachInputs::same_as(const Layout &l) const {
    return scale == l.settings.limits().scale && systems == l.settings.systems &&
           std::equal(added.begin(), added.end(), l.plan_edits.added.begin(), l.plan_edits.added.end(),
                      [&](const Added &k, const AddedPiece &a) {
                          return k.id == a.id && k.part_no == a.part_no && added_systems[k.system] == a.system;
                      });
}

Searcher::Searcher() = default;
Searcher::~Searcher() = default;

Found Searcher::search(const Layout &l, const tracklib::Library &lib, const std::vector<grade_check::PlanHit> &hits) {
    if (!state_)
        state_ = std::make_unique<State>();
    return state_->run(l, lib, hits, {});
}

std::size_t Searcher::reaches_looked_up() const { return state_ ? state_->reaches_looked_up : 0; }

Found search(const Layout &l, const tracklib::Library &lib, const std::vector<grade_check::PlanHit> &hits,
             std::span<const char> focus) {
    Searcher::State once;
    return once.run(l, lib, hits, focus);
}

Lowest lowest(const Layout &l, const Stretch &s) {
    const Edge &a = l.edges[s.a], &b = l.edges[s.b];
    Lowest low{s.closest, a.height_at(s.closest.along_a_mm) - b.height_at(s.closest.along_b_mm)};
    for (const Place &p : s.places) {
        const double dz = a.height_at(p.along_a_mm) - b.height_at(p.along_b_mm);
        if (std::abs(dz) < std::abs(low.dz_mm))
            low = {p, dz};
    }
    return low;
}

std::vector<Issue> level_issues(const Layout &l, const Found &found) {
    std::vector<Issue> out;
    std::set<std::pair<std::string_view, std::string_view>> named;
    for (const Stretch &s : found.stretches) {
        if (s.near_way && !s.crosses)
            continue;
        const Lowest low = lowest(l, s);
        if (!at_one_level(low))
            continue;
        // The later piece was laid over the earlier one.
        const Edge &over = l.edges[s.b], &under = l.edges[s.a];
        const std::string_view upper = piece_id_of(over.id), lower = piece_id_of(under.id);
        if (!named.insert({upper, lower}).second)
            continue;
        const Vec3 at = over.point_3d_at(low.at.along_b_mm);
        const bool crosses = s.crosses && !s.parallel;
        IssueArgs args{{"a", IssueText{std::string(upper)}},
                       {"b", IssueText{std::string(lower)}},
                       {"x", IssueNum{at.x, 0}},
                       {"y", IssueNum{at.y, 0}}};
        Issue i = crosses ? Issue::make(Severity::contradiction, over.id,
                                        fmt::format("{} crosses {} at ({:.0f}, {:.0f}) without a crossing piece", upper,
                                                    lower, at.x, at.y))
                                .with_key("issue-cross-track", std::move(args))
                          : Issue::make(Severity::contradiction, over.id,
                                        fmt::format("{} lies over {} at ({:.0f}, {:.0f})", upper, lower, at.x, at.y))
                                .with_key("issue-over-track", std::move(args));
        i.at = at;
        out.push_back(std::move(i).with_check(kCheck));
    }
    for (const Crowd &c : found.crowds) {
        const Edge &over = l.edges[c.last], &under = l.edges[c.first];
        const std::string_view upper = piece_id_of(over.id), lower = piece_id_of(under.id);
        if (!named.insert({upper, lower}).second)
            continue;
        IssueArgs args{{"n", IssueNum{static_cast<double>(c.pieces), 0}},
                       {"a", IssueText{std::string(upper)}},
                       {"b", IssueText{std::string(lower)}},
                       {"x", IssueNum{c.at.x, 0}},
                       {"y", IssueNum{c.at.y, 0}}};
        Issue i = Issue::make(Severity::contradiction, over.id,
                              fmt::format("{} pieces lie over one another at ({:.0f}, {:.0f}), {} and {} among them",
                                          c.pieces, c.at.x, c.at.y, upper, lower))
                      .with_key("issue-crowded-track", std::move(args));
        i.at = Vec3{c.at.x, c.at.y, over.height_at(over.length_mm / 2)};
        out.push_back(std::move(i).with_check(kCheck));
    }
    return out;
}

std::vector<Issue> laid_over_issues(const Layout &l, const tracklib::Library &lib,
                                    const std::vector<std::string> &laid) {
    const std::unordered_set<std::string_view> fresh(laid.begin(), laid.end());
    std::vector<char> focus(l.edges.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        focus[i] = fresh.contains(l.edges[i].id) ? 1 : 0;
        any = any || focus[i];
    }
    if (!any)
        return {};
    return level_issues(l, search(l, lib, grade_check::plan_hits(l), focus));
}

} // namespace cv::edit::over_track
