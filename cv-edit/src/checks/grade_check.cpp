/*
 * Finds where track passes over other track in plan, works out the height between, and reports
 * clearances, grades and vertical radii. Plan hits come from a cell grid that a sampler can keep
 * between calls; they are reduced to one crossing per edge pair, joined with the stretches of
 * track running together, and judged by the clearance check, which adds road bridges. The grade
 * checks work on runs: the slope pass drops guide lines and hands the rest to the vertical radius
 * pass. Edges travel as indexes into `l.edges`, so hits, stretches and runs must belong to the
 * layout they are used with.
 */
#include "cv/edit/grade_check.hpp"

#include "checks/grade_parts.hpp"
#include "checks/over_track.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"

#include "systems.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/road_path.hpp"
#include "cv/tracklib/library.hpp"
#include "edge_lookup.hpp"
#include "grid_cells.hpp"
#include "near_place.hpp"

namespace cv::edit::grade_check {

namespace {

constexpr double kCell = 200;     // mm
constexpr double kSampleStep = 10; // mm
// A segment entered into more cells than this is cut short: no plan is that large.
constexpr std::size_t kMaxCellsPerSegment = 100000;

// Two lists of equal length: `along[i]` is the place on the edge of `pts[i]`.
struct Sampled {
    std::vector<Vec2> pts;
    std::vector<double> along; // nominal mm
};

Sampled sample(const Edge &e) {
    Sampled s;
    s.pts = sample_points(e.geometry, kSampleStep);
    // Distances measured on the drawn shape are stretched to the nominal length: with 200 mm
    // nominal over a 100 mm shape, a point 30 mm along counts as 60. The floor keeps a shape of no
    // length from dividing by zero.
    double scale = e.length_mm / std::max(e.geometry_length(), 1e-9);
    double run = 0;
    for (std::size_t i = 0; i < s.pts.size(); ++i) {
        if (i > 0)
            run += Vec2::distance(s.pts[i - 1], s.pts[i]);
        s.along.push_back(run * scale);
    }
    return s;
}

} // namespace

namespace {

// One edge's samples and the cells its segments pass through, each
// segment's cells in the order `cells_along` gives them. The nodes are
// kept too: whether two edges share one decides whether their hits count.
struct EdgeCells {
    std::string id, a, b;
    Geometry geometry;
    double length_mm = 0;
    Sampled samples;
    std::vector<std::pair<drc::Cell, std::size_t>> cells; // (cell, segment)

    // Compares exactly what `make` copies from the edge. Anything more that `make` comes to read
    // must be compared here too, or an edge would keep samples that no longer fit it.
    bool made_from(const Edge &e) const {
        return length_mm == e.length_mm && id == e.id && a == e.a && b == e.b && geometry == e.geometry;
    }
    void make(const Edge &e) {
        id = e.id;
        a = e.a;
        b = e.b;
        geometry = e.geometry;
        length_mm = e.length_mm;
        samples = sample(e);
        cells.clear();
        // Segment j runs from point j to point j + 1. The bound is written as a sum because
        // `size() - 1` would wrap round on an empty list.
        for (std::size_t j = 0; j + 1 < samples.pts.size(); ++j)
            drc::cells_along(samples.pts[j], samples.pts[j + 1], kCell, kMaxCellsPerSegment,
                             [&](drc::Cell c) { cells.emplace_back(c, j); });
    }
    // Edges joined at a node touch there, which would otherwise count as a crossing.
    bool shares_node(const EdgeCells &o) const { return a == o.a || a == o.b || b == o.a || b == o.b; }
};

// Orders points by x, then by y, only to give `crossing` a fixed choice of which segment goes
// first.
bool before(Vec2 p, Vec2 q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// Where segment j of `x` crosses segment k of `y`, as fractions along each:
// worked out with the segments in one order whichever edge comes first, so
// that a pair tested again after an edit answers to the bit as before.
std::optional<std::pair<double, double>> crossing(const Sampled &x, std::size_t j, const Sampled &y,
                                                  std::size_t k) {
    const Vec2 x0 = x.pts[j], x1 = x.pts[j + 1], y0 = y.pts[k], y1 = y.pts[k + 1];
    // If x starts at (5, 0) and y at (2, 0), y is passed first and the two fractions are swapped
    // back, so the first one still belongs to x. Equal starts are decided by the ends.
    if (before(y0, x0) || (y0 == x0 && before(y1, x1))) {
        auto hit = geom::segment_intersection(y0, y1, x0, x1);
        if (!hit)
            return std::nullopt;
        return std::pair{hit->second, hit->first};
    }
    return geom::segment_intersection(x0, x1, y0, y1);
}

} // namespace

// The edges by slot, a slot kept while its edge keeps its shape and nodes;
// the segments in each cell; and every hit of two slots whose edges share
// no node, tested when one of the two was sampled anew.
struct PlanSampler::State {
    // `x` and `y` are slot numbers, not places in the edge list, so a hit stays valid when edges
    // move within the list.
    struct SlotHit {
        std::uint32_t x = 0, y = 0;
        double along_x = 0, along_y = 0;
    };
    std::vector<EdgeCells> slots;
    std::vector<char> live;
    std::vector<std::uint32_t> free;
    // Read in two ways: `update` guesses from it where an edge's slot is, and `hits_of` turns
    // slots back into edge indexes with it.
    std::vector<std::uint32_t> slot_at; // of each edge at the last call
    // The entries are (slot, segment) pairs. They must match the `cells` lists of the live slots,
    // since `drop` finds what to remove through those lists.
    std::unordered_map<drc::Cell, std::vector<std::pair<std::uint32_t, std::size_t>>, drc::CellHash> cells;
    std::vector<SlotHit> hits;
    std::size_t tested = 0; // segment pairs, by the last call

    void update(const Layout &l);
    std::vector<PlanHit> hits_of(std::size_t edges) const;

private:
    std::uint32_t take_slot();
    void drop(std::uint32_t slot);
    void test(std::uint32_t x, const std::vector<char> &is_new);
};

// Hands out the slot freed last, or a new one at the end. The slot is empty and not yet live; the
// caller fills and marks it. Growing `slots` can move its elements, so no reference into it may be
// held across this call.
std::uint32_t PlanSampler::State::take_slot() {
    if (!free.empty()) {
        const std::uint32_t s = free.back();
        free.pop_back();
        return s;
    }
    slots.emplace_back();
    live.push_back(0);
    return static_cast<std::uint32_t>(slots.size() - 1);
}

// Takes a slot's segments out of the grid and frees its number. The slot's own cell list leads to
// them, so it is reset only afterwards. Hits naming the slot are left for the caller to erase.
void PlanSampler::State::drop(std::uint32_t slot) {
    for (const auto &[c, j] : slots[slot].cells) {
        auto it = cells.find(c);
        // A slot can list a cell several times. The first visit removes all its entries there and
        // may erase the cell, so later visits find nothing.
        if (it == cells.end())
            continue;
        std::erase_if(it->second, [&](const auto &in) { return in.first == slot; });
        // Emptied cells are erased, or the map would grow as track is moved about the plan.
        if (it->second.empty())
            cells.erase(it);
    }
    slots[slot] = EdgeCells{};
    live[slot] = 0;
    free.push_back(slot);
}

// Tests one new slot's segments against whatever shares a cell with them. The new slots must all
// be in the grid already, since a pair of new ones is tested from one side only.
void PlanSampler::State::test(std::uint32_t x, const std::vector<char> &is_new) {
    const EdgeCells &ex = slots[x];
    for (const auto &[c, j] : ex.cells) {
        auto it = cells.find(c);
        if (it == cells.end())
            continue;
        for (const auto &[y, k] : it->second) {
            // A pair of new slots is tested from the lower one.
            if (y == x || (is_new[y] && y < x))
                continue;
            const EdgeCells &ey = slots[y];
            if (ex.shares_node(ey))
                continue;
            // Counted per shared cell, so two segments that meet in two cells count twice.
            ++tested;
            auto hit = crossing(ex.samples, j, ey.samples, k);
            if (!hit)
                continue;
            const Sampled &sx = ex.samples, &sy = ey.samples;
            // The fraction is carried over to the nominal places of the segment's ends: 0.3 of the
            // way between 40 and 50 gives 43.
            hits.push_back({x, y, sx.along[j] + hit->first * (sx.along[j + 1] - sx.along[j]),
                            sy.along[k] + hit->second * (sy.along[k + 1] - sy.along[k])});
        }
    }
}

// Gives each edge a slot, keeping those whose edge is unchanged, and tests only the new ones. The
// order matters. Slots left over are dropped and their hits erased before `take_slot` can hand out
// the same numbers again, or old hits would pass to new edges. New slots are all entered in the
// grid before the first is tested, or crossings between two new edges could be missed.
void PlanSampler::State::update(const Layout &l) {
    // Mostly the edges stand where they stood, or a few places on where a
    // delete or its undo took edges out of the list or put them back: an
    // edge is looked for at its own place, then a few places about where
    // the edge before it was found, and only the edges not found so are
    // looked for by id among the slots left.
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> next(l.edges.size(), kNone);
    std::vector<char> taken(slots.size(), 0);
    std::vector<std::size_t> remade, unfound;
    // A slot serves one edge only: once taken it is refused, even to another edge with the same id
    // and shape.
    auto keeps = [&](std::size_t place, const Edge &e) {
        const std::uint32_t k = slot_at[place];
        return !taken[k] && slots[k].id == e.id && slots[k].made_from(e);
    };
    std::ptrdiff_t shift = 0; // where the edge before was found, less its place now
    const auto n_before = static_cast<std::ptrdiff_t>(slot_at.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        const auto at = static_cast<std::ptrdiff_t>(i);
        std::ptrdiff_t found = -1;
        if (at < n_before && keeps(i, e))
            found = at;
        else
            found = place_near(at, shift, n_before,
                               [&](std::ptrdiff_t place) { return keeps(static_cast<std::size_t>(place), e); });
        if (found >= 0) {
            const std::uint32_t k = slot_at[static_cast<std::size_t>(found)];
            taken[k] = 1;
            next[i] = k;
            // After two edges are deleted ahead of it, the edge now at 5 is found at 7, so the
            // shift is 2 and the next edge, at 6, is looked for about place 8.
            shift = found - at;
        } else {
            unfound.push_back(i);
        }
    }
    // By id, where slots are left to find them among.
    std::size_t left = 0;
    // Slots still in use that no edge has claimed. When there are none, as on the first call, the
    // remaining edges must be sampled and the id map is not built.
    for (std::uint32_t k = 0; k < slots.size(); ++k)
        left += live[k] && !taken[k] ? 1 : 0;
    std::optional<std::unordered_map<std::string_view, std::uint32_t>> by_id;
    for (std::size_t i : unfound) {
        const Edge &e = l.edges[i];
        std::uint32_t from = kNone;
        if (left > 0) {
            if (!by_id) {
                by_id.emplace();
                // `slot_at` names the live slots, since the last call gave each edge one. Where
                // ids repeat, the first in list order is entered.
                for (std::uint32_t k : slot_at)
                    if (!taken[k])
                        by_id->try_emplace(slots[k].id, k);
            }
            auto it = by_id->find(e.id);
            // The map is not updated as slots are claimed, hence the second look at `taken`. An
            // edge with a known id but a changed shape or nodes fails here too: it is sampled anew
            // and its old slot is dropped below.
            if (it != by_id->end() && !taken[it->second] && slots[it->second].made_from(e))
                from = it->second;
        }
        if (from != kNone) {
            taken[from] = 1;
            next[i] = from;
            --left;
        } else {
            remade.push_back(i);
        }
    }
    // The slots of the edges that went, with their hits; `by_id` views their
    // ids, and is not used past here.
    by_id.reset();
    // Marks the dropped slots so that the hits are swept once for all of them, not once per slot.
    std::vector<char> gone(slots.size(), 0);
    bool any_gone = false;
    for (std::uint32_t k = 0; k < slots.size(); ++k)
        if (live[k] && !taken[k]) {
            gone[k] = 1;
            any_gone = true;
            drop(k);
        }
    if (any_gone)
        std::erase_if(hits, [&](const SlotHit &h) { return gone[h.x] || gone[h.y]; });
    std::vector<std::uint32_t> made;
    made.reserve(remade.size());
    for (std::size_t i : remade) {
        const std::uint32_t k = take_slot();
        slots[k].make(l.edges[i]);
        live[k] = 1;
        next[i] = k;
        made.push_back(k);
        // Looking at the last entry is enough: segments are entered in order, so a repeat in a
        // cell comes right after its twin there.
        for (const auto &[c, j] : slots[k].cells) {
            std::vector<std::pair<std::uint32_t, std::size_t>> &in = cells[c];
            // One segment entered twice into a cell counts once.
            if (in.empty() || in.back() != std::pair{k, j})
                in.emplace_back(k, j);
        }
    }
    tested = 0;
    // Sized only now, after `take_slot` may have added slots.
    std::vector<char> is_new(slots.size(), 0);
    for (std::uint32_t k : made)
        is_new[k] = 1;
    for (std::uint32_t k : made)
        test(k, is_new);
    // Replaced last because the searches above read the old list. By now each edge has a slot,
    // matched or newly made, so no `kNone` is left for `hits_of` to index with.
    slot_at = std::move(next);
}

// Turns slot hits into edge hits with the lower index first, the distances changing places along
// with the edges. A hit of slot 3 (edge 7) and slot 1 (edge 2) comes out as a = 2, b = 7, with the
// distance of slot 1 first. `edges` must be the count of the last update; it only fills the places
// of slots without an edge.
std::vector<PlanHit> PlanSampler::State::hits_of(std::size_t edges) const {
    std::vector<std::size_t> index_of(slots.size(), edges);
    for (std::size_t i = 0; i < slot_at.size(); ++i)
        index_of[slot_at[i]] = i;
    std::vector<PlanHit> out;
    out.reserve(hits.size());
    for (const SlotHit &h : hits) {
        const std::size_t a = index_of[h.x], b = index_of[h.y];
        out.push_back(a < b ? PlanHit{a, b, h.along_x, h.along_y} : PlanHit{b, a, h.along_y, h.along_x});
    }
    // In a total order: a length that is not a number gives places that are none.
    auto order = [](const PlanHit &x, const PlanHit &y) {
        if (x.a != y.a || x.b != y.b)
            return std::pair(x.a, x.b) <=> std::pair(y.a, y.b);
        if (auto c = std::strong_order(x.along_a_mm, y.along_a_mm); c != 0)
            return c;
        return std::strong_order(x.along_b_mm, y.along_b_mm);
    };
    // Kept hits lie in the order past edits left them in; sorting gives the order a fresh sampler
    // would give. Repeats of one crossing come from the same two segments and agree to the bit, so
    // they end up side by side for `unique`.
    std::sort(out.begin(), out.end(), [&](const PlanHit &x, const PlanHit &y) { return order(x, y) < 0; });
    // Two segments crossing where both pass through two cells meet twice.
    out.erase(std::unique(out.begin(), out.end(), [&](const PlanHit &x, const PlanHit &y) { return order(x, y) == 0; }),
              out.end());
    return out;
}

PlanSampler::PlanSampler() : state_(std::make_unique<State>()) {}
// Defined here, where `State` is complete, because the owning pointer must be able to destroy it.
PlanSampler::~PlanSampler() = default;

std::size_t PlanSampler::tested() const { return state_->tested; }

// Starts with no slots, so the whole plan is sampled and tested; callers that ask again after an
// edit pass a sampler of their own.
std::vector<PlanHit> plan_hits(const Layout &l) {
    PlanSampler fresh;
    return plan_hits(l, fresh);
}

// The sampler is changed by the call and describes this layout afterwards, so one sampler cannot
// serve two calls at once.
std::vector<PlanHit> plan_hits(const Layout &l, PlanSampler &sampler) {
    sampler.state_->update(l);
    return sampler.state_->hits_of(l.edges.size());
}

std::vector<PlanCrossing> plan_crossings(const Layout &l, const std::vector<PlanHit> &hits) {
    // Every crossing of a pair is tried; the one with the least height
    // between the tracks stands for the pair.
    std::map<std::pair<std::size_t, std::size_t>, PlanCrossing> best;
    for (const PlanHit &h : hits) {
        PlanCrossing c;
        c.a = h.a;
        c.b = h.b;
        c.along_a_mm = h.along_a_mm;
        c.along_b_mm = h.along_b_mm;
        // Positive where `a` is the upper track, which is how `track_crossings` tells upper from
        // lower.
        c.dz_mm = l.edges[h.a].height_at(c.along_a_mm) - l.edges[h.b].height_at(c.along_b_mm);
        auto [it, fresh] = best.try_emplace(std::minmax(h.a, h.b), c);
        // Compared without sign: of crossings at +80 and -30 mm, the one at -30 stands for the
        // pair. On a tie the earlier hit stays.
        if (!fresh && std::abs(c.dz_mm) < std::abs(it->second.dz_mm))
            it->second = c;
    }
    std::vector<PlanCrossing> out;
    out.reserve(best.size());
    // The map is ordered by index pair, so the result does not depend on the order of the hits.
    for (auto &[key, c] : best)
        out.push_back(c);
    return out;
}

std::vector<PlanCrossing> plan_crossings(const Layout &l) { return plan_crossings(l, plan_hits(l)); }

std::vector<TrackCrossing> track_crossings(const Layout &l, const tracklib::Library &lib) {
    const std::vector<PlanHit> hits = plan_hits(l);
    return track_crossings(l, lib, hits, over_track::search(l, lib, hits).stretches);
}

// Takes the stretches first, then the crossings of pairs they did not settle, so a pair running
// together is not reported again for crossing as well.
std::vector<TrackCrossing> track_crossings(const Layout &l, const tracklib::Library &lib,
                                           const std::vector<PlanHit> &hits,
                                           std::span<const over_track::Stretch> stretches) {
    Construction k = l.settings.effective_construction();
    Limits lim = l.settings.limits();
    std::optional<PieceSystems> systems; // at the first crossing with height between the tracks
    std::unordered_map<std::size_t, double> track_height;
    // Height of the lower edge's track, looked up once per edge however many tracks pass over it.
    auto height_of = [&](std::size_t lower) {
        auto [it, fresh] = track_height.try_emplace(lower, 0.0);
        if (fresh) {
            if (!systems)
                systems.emplace(lib, l);
            it->second = lib.height_mm(systems->of(l.edges[lower]));
        }
        return it->second;
    };
    std::vector<TrackCrossing> out;
    // Pairs told apart by the stretches: at one level, or run together.
    std::set<std::pair<std::size_t, std::size_t>> told;
    for (const over_track::Stretch &s : stretches) {
        const over_track::Lowest low = over_track::lowest(l, s);
        // Pairs at one level have neither track over the other; marking them told keeps their
        // crossings out too.
        if (over_track::at_one_level(low)) {
            told.insert({s.a, s.b});
            continue;
        }
        // Neither level nor parallel: the pair is not marked, so its crossing is judged in the
        // loop below.
        if (!s.parallel)
            continue;
        told.insert({s.a, s.b});
        TrackCrossing t;
        const bool a_up = low.dz_mm > 0;
        t.upper = a_up ? s.a : s.b;
        t.lower = a_up ? s.b : s.a;
        t.along_mm = a_up ? low.at.along_a_mm : low.at.along_b_mm;
        const double g = std::abs(low.dz_mm) - height_of(t.lower);
        // The thinner crossing deck is not considered for a parallel stretch. Since both values
        // are equal, `clearance_issues` either reports a contradiction for it or nothing, never
        // the hint about thin support.
        t.clear_under_deck_mm = t.clear_under_roadbed_mm = g - k.roadbed_thickness_mm;
        t.max_support_mm = g - lim.clearance_mm;
        out.push_back(t);
    }
    for (const PlanCrossing &c : plan_crossings(l, hits)) {
        // Tracks that cross with practically no height between them do not pass over one another.
        if (std::abs(c.dz_mm) < 1e-6 || told.contains(std::minmax(c.a, c.b)))
            continue;
        TrackCrossing t;
        bool a_up = c.dz_mm > 0;
        t.upper = a_up ? c.a : c.b;
        t.lower = a_up ? c.b : c.a;
        t.along_mm = a_up ? c.along_a_mm : c.along_b_mm;
        // The gap runs from the lower track's top. With 100 mm between the tracks, a track 15 mm
        // high, a deck of 5 and a roadbed of 20, g is 85, leaving 80 under the deck and 65 under
        // the roadbed. If 70 must stay clear, the support may be 15 mm thick.
        double g = std::abs(c.dz_mm) - height_of(t.lower);
        t.clear_under_deck_mm = g - k.crossing_deck_mm;
        t.clear_under_roadbed_mm = g - k.roadbed_thickness_mm;
        t.max_support_mm = g - lim.clearance_mm;
        out.push_back(t);
    }
    return out;
}

namespace {

// Road bridges over track: the smallest gap from a bridge's deck (6 mm
// thick) down to the rails of each edge within the road's reach.
void road_bridge_issues(const Layout &l, const tracklib::Library &lib, double min, std::vector<Issue> &out) {
    if (!l.terrain || std::none_of(l.terrain->roads.begin(), l.terrain->roads.end(),
                                   [](const Road &r) { return !r.bridges.empty(); }))
        return;
    const std::optional<HeightField> ground = ground_heights(l);
    if (!ground)
        return;
    struct RailTop {
        double x, y, z;
    };
    std::optional<PieceSystems> systems;
    std::vector<std::vector<RailTop>> rails(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        // The list of a tunnel edge stays empty, so no gap is ever found for it.
        if (e.tunnel)
            continue;
        if (!systems)
            systems.emplace(lib, l);
        const double t = lib.height_mm(systems->of(e));
        const double want = std::ceil(e.length_mm / 10);
        // Pieces of at most 10 mm up to the cap of a million, both ends included: 95 mm gives 10
        // pieces of 9.5 mm. A length that is zero, negative or not a number gives one piece.
        const std::size_t n = want >= 1 ? saturate_cast<std::size_t>(std::min(want, 1e6)) : 1;
        for (std::size_t k = 0; k <= n; ++k) {
            const double s = static_cast<double>(k) * e.length_mm / static_cast<double>(n);
            const Vec2 at = e.pose_at(s).pos;
            rails[i].push_back({at.x, at.y, e.height_at(s) + t});
        }
    }
    const double cell = ground_cell_mm(l).first;
    for (const Road &r : l.terrain->roads) {
        if (r.bridges.empty())
            continue;
        const std::vector<RoadPathPoint> path = road_path_3d(l, r, *ground);
        // Half the road's width and one ground cell more: a 60 mm road on 20 mm cells reaches 50
        // mm from each path point.
        const double radius = r.width_mm * 0.5 + cell;
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            std::optional<double> gap;
            RailTop where{};
            double deck = 0;
            for (const RoadPathPoint &p : path) {
                if (!p.on_bridge)
                    continue;
                for (const RailTop &q : rails[i]) {
                    if (std::hypot(p.x - q.x, p.y - q.y) > radius)
                        continue;
                    // Measured from the underside of the deck: a road at 120 mm over rails at 40
                    // leaves 74.
                    const double g = p.z - 6 - q.z;
                    if (!gap || g < *gap) {
                        gap = g;
                        where = q;
                        deck = p.z;
                    }
                }
            }
            if (!gap || !(*gap < min))
                continue;
            Issue issue = Issue::make(Severity::contradiction, l.edges[i].id,
                                      fmt::format("road bridge {:.0f} mm above the rails (minimum {:.0f} mm)", *gap, min))
                              .with_key("issue-clearance-road", {{"mm", IssueNum{*gap, 0}}, {"min", IssueNum{min, 0}}});
            // The mark stands over the nearest rail point in plan, at the height of the road.
            issue.at = Vec3{where.x, where.y, deck};
            out.push_back(std::move(issue).with_check("clearance"));
        }
    }
}

} // namespace

std::vector<Issue> clearance_issues(const Layout &l, const tracklib::Library &lib) {
    const std::vector<PlanHit> hits = plan_hits(l);
    return clearance_issues(l, lib, hits, over_track::search(l, lib, hits).stretches);
}

std::vector<Issue> clearance_issues(const Layout &l, const tracklib::Library &lib,
                                    const std::vector<PlanHit> &hits,
                                    std::span<const over_track::Stretch> stretches) {
    Construction k = l.settings.effective_construction();
    double min = l.settings.limits().clearance_mm;
    std::vector<Issue> out;
    for (const TrackCrossing &c : track_crossings(l, lib, hits, stretches)) {
        const Edge &up = l.edges[c.upper];
        // Too little room even under the thin deck is a contradiction. If the deck fits but the
        // usual roadbed does not, the plan can still be built with a thinner support, so that case
        // is only a hint.
        if (c.clear_under_deck_mm < min) {
            Issue i = Issue::make(Severity::contradiction, up.id,
                                  fmt::format("clearance {:.0f} mm to the track below (minimum {:.0f} mm)",
                                              c.clear_under_deck_mm, min))
                          .with_key("issue-clearance", {{"mm", IssueNum{c.clear_under_deck_mm, 0}},
                                                        {"min", IssueNum{min, 0}}});
            i.at = up.point_3d_at(c.along_mm);
            out.push_back(std::move(i).with_check("clearance"));
        } else if (c.clear_under_roadbed_mm < min) {
            Issue i = Issue::make(Severity::hint, up.id,
                                  fmt::format("over the track below the support may be at most {:.0f} mm thick "
                                              "(the roadbed is {:.0f} mm)",
                                              c.max_support_mm, k.roadbed_thickness_mm))
                          .with_key("issue-clearance-thin", {{"mm", IssueNum{c.max_support_mm, 0}},
                                                             {"roadbed", IssueNum{k.roadbed_thickness_mm, 0}}});
            i.at = up.point_3d_at(c.along_mm);
            out.push_back(std::move(i).with_check("clearance"));
        }
    }
    road_bridge_issues(l, lib, min, out);
    return out;
}

GradeRuns grade_runs(const Layout &l) {
    IdMap first_edge;
    first_edge.reserve(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        first_edge.emplace(l.edges[i].id, i);
    return grade_runs(l, std::move(first_edge));
}

// Resolves the steps of each run to edge indexes, `step_edges` running parallel to `runs`. A step
// whose edge is not found gets `l.edges.size()`, which readers must test for before indexing.
GradeRuns grade_runs(const Layout &l, IdMap first_edge) {
    GradeRuns g;
    g.runs = grade::track_runs(l);
    g.first_edge = std::move(first_edge);
    // Steps mostly follow the edge list: the edge after the step before is
    // tried first, and where no two edges share an id it is the one.
    const bool unique = g.first_edge.size() == l.edges.size();
    g.step_edges.reserve(g.runs.size());
    for (const TrackRun &run : g.runs) {
        std::vector<std::size_t> &on = g.step_edges.emplace_back();
        on.reserve(run.steps.size());
        for (const RunStep &s : run.steps) {
            // After a step at edge 4, edge 5 is tried before the map. At the first step, or after
            // one not found, the value is out of range and the map is asked straight away.
            const std::size_t next = on.empty() || on.back() >= l.edges.size() ? l.edges.size() : on.back() + 1;
            if (unique && next < l.edges.size() && l.edges[next].id == s.edge)
                on.push_back(next);
            else
                on.push_back(g.first_edge.find(s.edge).value_or(l.edges.size()));
        }
    }
    return g;
}

std::vector<Issue> grade_issues(const Layout &l) { return grade_issues(l, grade_runs(l)); }

// Besides the issues it fills `track` with the numbers of the runs that have no guide edge,
// whether or not they gave an issue; `grade_issues` picks its height profiles by that list.
std::vector<Issue> slope_issues(const Layout &l, const GradeRuns &runs, std::vector<std::size_t> &track) {
    Limits lim = l.settings.limits();
    auto edge_at = [&](std::size_t i) { return i < l.edges.size() ? &l.edges[i] : nullptr; };
    std::optional<NodeLookup> nodes; // built for the first finding placed at a node
    std::vector<Issue> out;
    std::vector<const Edge *> on_run; // per step, its edge
    track.clear();
    for (std::size_t r = 0; r < runs.runs.size(); ++r) {
        const TrackRun &run = runs.runs[r];
        on_run.clear();
        // Steps without an edge become null and are kept, so the loops below test for it.
        for (std::size_t i : runs.step_edges[r])
            on_run.push_back(edge_at(i));
        bool guide = std::any_of(on_run.begin(), on_run.end(), [](const Edge *e) { return e && e->guide; });
        if (guide)
            continue;
        track.push_back(r);
        double g = 0; // as `EdgeLookup::steepest_pct`
        for (const Edge *e : on_run)
            g = EdgeLookup::steeper(g, e);
        if (!(g > lim.warn_grade_pct))
            continue;
        bool over_max = g > lim.max_grade_pct;
        // The text quotes the limit that was passed: with a warning at 3 % and a maximum of 4 %, a
        // grade of 3.5 is a warning against 3 and one of 4.2 a contradiction against 4.
        double limit = over_max ? lim.max_grade_pct : lim.warn_grade_pct;
        // The issue is placed on the steepest edge; of equally steep ones the last on the run is
        // taken.
        const Edge *steepest = nullptr;
        for (const Edge *e : on_run)
            if (e)
                if (!steepest || std::strong_order(e->max_slope(), steepest->max_slope()) >= 0)
                    steepest = e;
        std::string label = run.label(l);
        Issue i = Issue::make(over_max ? Severity::contradiction : Severity::warning,
                              steepest ? steepest->id : std::string(),
                              fmt::format("grade {:.1f} % ({} {:.1f} %) on {}", g,
                                          over_max ? "above the maximum" : "above the warning limit", limit, label))
                      .with_check("grade")
                      .with_key(over_max ? "issue-grade-max" : "issue-grade-warn",
                                {{"grade", IssueNum{g, 1}}, {"limit", IssueNum{limit, 1}}, {"run", IssueText{label}}});
        if (steepest)
            i.at = steepest->point_3d_at(steepest->length_mm * 0.5);
        out.push_back(std::move(i));
    }
    // Turnouts are judged by their own allowance, not the plan's grade limits, and by the steepest
    // of their legs. One guide leg leaves the whole turnout out.
    for (const Turnout &t : l.turnouts) {
        bool guide = false;
        double g = 0;
        for (const Leg &leg : t.legs)
            if (const Edge *e = edge_at(runs.first_edge.find(leg.end.edge).value_or(l.edges.size()))) {
                guide = guide || e->guide;
                double s = e->max_slope() * 100;
                if (!std::isnan(s))
                    g = std::max(g, s);
            }
        if (guide)
            continue;
        double allowed = t.grade_allowance_pct.value_or(0);
        // The slack of 0.05 is half the last digit shown, so a turnout allowed 2.0 % is reported
        // only above 2.05 %. A turnout with no stated allowance is held to level track.
        if (!(g > allowed + 0.05))
            continue;
        // Going past a stated allowance is a contradiction; where none is given, a grade is only a
        // warning.
        Issue i = Issue::make(allowed > 0 ? Severity::contradiction : Severity::warning, t.id,
                              fmt::format("turnout {} lies on a {:.1f} % grade (allowed {:.1f} %)", t.part_no, g,
                                          allowed))
                      .with_check("grade")
                      .with_key("issue-turnout-grade", {{"part", IssueText{t.part_no}},
                                                        {"grade", IssueNum{g, 1}},
                                                        {"allowed", IssueNum{allowed, 1}}});
        if (!nodes)
            nodes.emplace(l);
        if (const Node *n = nodes->find(t.node))
            i.at = n->pos;
        out.push_back(std::move(i));
    }
    return out;
}

// Takes millimetres and shows metres, so 4200 becomes 4.2. The node's id names the issue; the
// caller adds the place.
Issue vertical_radius_issue(const std::string &node, double r_mm, double least_mm) {
    return Issue::make(Severity::warning, node,
                       fmt::format("vertical radius {:.1f} m, minimum {:.1f} m (a long coach's couplers lift)",
                                   r_mm / 1000, least_mm / 1000))
        .with_check("grade")
        .with_key("issue-vertical-radius", {{"r", IssueNum{r_mm / 1000, 1}}, {"min", IssueNum{least_mm / 1000, 1}}});
}

void vertical_radii(const grade::RunProfile &p, double least_mm,
                    const std::function<void(std::size_t point, double r_mm)> &below) {
    // The slopes are fitted once for the whole profile, then read again for each point's radius.
    const std::vector<double> slopes = grade::fit_slopes(p);
    for (std::size_t k = 0; k < p.points.size(); ++k) {
        const double r = p.min_vertical_radius_at(slopes, k);
        // A radius equal to the least passes, and one that is not a number does too. `below` is
        // called in the order of the points.
        if (least_mm > r)
            below(k, r);
    }
}

std::vector<Issue> grade_issues(const Layout &l, const GradeRuns &runs) {
    std::vector<std::size_t> track; // the runs that are no guide lines, by number
    // Has to come first, since it fills `track`, by which the runs below are chosen.
    std::vector<Issue> out = slope_issues(l, runs, track);
    const double least = l.settings.limits().min_vertical_radius_mm;
    // Copied only when some runs are left out.
    std::vector<TrackRun> some;
    if (track.size() != runs.runs.size())
        for (std::size_t r : track)
            some.push_back(runs.runs[r]);
    std::optional<NodeLookup> nodes;
    // Equal counts mean no run was left out, so the full list is used and `some` stays empty.
    for (const grade::RunProfile &p :
         grade::run_height_profiles(l, track.size() == runs.runs.size() ? runs.runs : some))
        vertical_radii(p, least, [&](std::size_t k, double r) {
            const std::string &node = p.points[k].node;
            Issue i = vertical_radius_issue(node, r, least);
            if (!nodes)
                nodes.emplace(l);
            // A point whose node is not found is still reported, only without a place.
            if (const Node *n = nodes->find(node))
                i.at = n->pos;
            out.push_back(std::move(i));
        });
    return out;
}

} // namespace cv::edit::grade_check
