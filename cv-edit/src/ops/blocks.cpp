/*
 * Finds the plain track between turnouts as stretches, then lays, measures and links blocks along
 * them. Positions on a stretch are distances in mm from its start; the start and direction of its
 * edges convert them to edge offsets and back. `propose` and `add_block` either group sections
 * that exist or lay gaps, sections and a block together, and they lay new track on a copy so that
 * a failure leaves the layout as it was. `measure`, `connections` and `survey` only read, starting
 * from a `Walk` whose pointers and views need the layout to stay unchanged while it lives.
 */
#include "cv/edit/blocks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "ops/add_piece.hpp"
#include "cv/layout/decoder_addresses.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/sections.hpp"
#include "edge_lookup.hpp"

namespace cv::edit::blocks {

namespace {

// The largest value a 16-bit address holds. Addresses are counted in 32 bits so that running past
// it is noticed and not wrapped to 0.
constexpr std::uint32_t kMaxAddress = 65535;

const Section *find_section(const Layout &l, std::string_view id) { return section_by_id(l, id); }

// A missing section counts as 0 mm. The absolute value lets an interval run either way along its
// edge.
double section_length(const Section *s) {
    if (!s)
        return 0;
    double len = 0;
    for (const Interval &i : s->intervals)
        len += std::abs(i.to_mm - i.from_mm);
    return len;
}

// Null when the edge is not on the stretch. If an edge stands there twice, the first entry is
// used.
const StretchEdge *stretch_edge(const Stretch &s, std::string_view edge) {
    for (const StretchEdge &e : s.edges)
        if (e.edge == edge)
            return &e;
    return nullptr;
}

bool wholly_on(const Section &sec, const Stretch &s) {
    // `all_of` is true for an empty list, so without this test a section with no intervals would
    // count as lying on every stretch, and `sections_on_stretch` would divide by zero.
    if (sec.intervals.empty())
        return false;
    return std::all_of(sec.intervals.begin(), sec.intervals.end(),
                       [&](const Interval &i) { return stretch_edge(s, i.edge) != nullptr; });
}

// Converts to an integer without the undefined behaviour a cast has for NaN or values out of
// range. The limits sit a little inside the 64-bit range, whose end is about 9.223e18.
std::int64_t saturate(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::set<std::string> sections_in_blocks(const Layout &l) {
    std::set<std::string> out;
    for (const Block &b : l.blocks)
        out.insert(b.sections.begin(), b.sections.end());
    return out;
}

// The part of the edge between the rail gaps around `offset`: the track a
// section laid there covers when the layout's references are too broken to
// follow the track across nodes.
Interval between_gaps(const Layout &l, const std::string &edge, double offset) {
    const Edge *e = edge_by_id(l, edge);
    // Without gaps the whole edge is covered. An unknown edge has no length to go by, so the
    // interval then ends at `offset`.
    double from = 0, to = e ? e->length_mm : offset;
    for (const Gap &g : l.gaps) {
        if (g.edge != edge)
            continue;
        // A gap within 1e-6 mm of the offset bounds neither side, which keeps the interval from
        // shrinking to nothing. On a 1000 mm edge with gaps at 200 and 700, offset 500 gives 200
        // to 700.
        if (g.offset_mm < offset - 1e-6)
            from = std::max(from, g.offset_mm);
        else if (g.offset_mm > offset + 1e-6)
            to = std::min(to, g.offset_mm);
    }
    return Interval{edge, from, to};
}

// The track around `mid` up to the nearest rail gaps, when both lie on the
// stretch (as the gaps of a new block's window do): the stretch edges'
// parts between them, in travel order. Empty when a side has no gap.
std::vector<Interval> stretch_intervals(const Layout &l, const Stretch &s, double mid) {
    // `emplace` keeps the first entry of a repeated edge, as `stretch_edge` does.
    std::map<std::string_view, const StretchEdge *> on;
    for (const StretchEdge &e : s.edges)
        on.emplace(e.edge, &e);
    // Infinity marks a side on which no gap has been found yet; the finite check below relies on
    // it.
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    for (const Gap &g : l.gaps) {
        auto it = on.find(g.edge);
        if (it == on.end())
            continue;
        const StretchEdge &e = *it->second;
        // Turns the gap's edge offset into a distance along the stretch. A 400 mm edge that starts
        // at 1000 and is travelled backward puts its gap at offset 100 at 1300.
        double at = e.forward ? e.start_mm + g.offset_mm : e.start_mm + (e.length_mm - g.offset_mm);
        // A gap exactly at `mid` sets both bounds, and the result is then empty because no part is
        // left between them.
        if (at <= mid)
            lo = std::max(lo, at);
        if (at >= mid)
            hi = std::min(hi, at);
    }
    std::vector<Interval> out;
    // An open side means the track runs on past the stretch, so the caller has to follow it by
    // other means.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return out;
    for (const StretchEdge &e : s.edges) {
        // Clips the window to this edge, measured from where travel enters it. Edges outside the
        // window give a negative width and are dropped by the next test, along with slivers up to
        // 1e-6 mm.
        double from = std::max(lo, e.start_mm) - e.start_mm, to = std::min(hi, e.start_mm + e.length_mm) - e.start_mm;
        if (to - from <= 1e-6)
            continue;
        // On an edge travelled backward the part is mirrored so that `from` stays below `to`: for
        // a 400 mm edge, 100 to 250 in travel order is stored as 150 to 300.
        if (e.forward)
            out.push_back(Interval{e.edge, from, to});
        else
            out.push_back(Interval{e.edge, e.length_mm - to, e.length_mm - from});
    }
    return out;
}

} // namespace

std::pair<std::string, double> Stretch::point_at(double distance) const {
    // Needs at least one edge. The last edge is the default, so a distance beyond the end lands on
    // the end of the stretch.
    const StretchEdge *e = &edges.back();
    // At a joint the earlier edge wins, because the test is `>=`. Asking twice for the same
    // distance therefore names the same edge, which lets neighbouring blocks share a gap.
    for (const StretchEdge &c : edges)
        if (c.start_mm + c.length_mm >= distance) {
            e = &c;
            break;
        }
    // The clamp keeps the point on the edge for negative or overlong distances. On a backward edge
    // the offset is then counted from the other end.
    double offset = std::min(e->length_mm, std::max(0.0, distance - e->start_mm));
    if (!e->forward)
        offset = e->length_mm - offset;
    return {e->edge, offset};
}

// Cuts the layout's track runs wherever an edge holds a turnout leg, and drops those edges. A run
// p, q, leg, r gives the stretches p-q and r, with distances starting again from 0 in each.
std::vector<Stretch> plain_stretches(const Layout &l) {
    // Hashed: a send to the dispatcher asks for the stretches of every block.
    std::unordered_set<std::string_view> legs;
    for (const Turnout &t : l.turnouts)
        for (const Leg &leg : t.legs)
            legs.insert(leg.end.edge);
    // Counts the edge ends that meet at a node; exactly one makes a dead end. An edge that loops
    // back to its own node counts twice there and is not taken for one.
    std::unordered_map<std::string_view, std::size_t> ends;
    ends.reserve(2 * l.edges.size());
    for (const Edge &e : l.edges) {
        ++ends[e.a];
        ++ends[e.b];
    }
    auto is_end = [&](std::string_view node) {
        auto it = ends.find(node);
        return it != ends.end() && it->second == 1;
    };
    std::vector<Stretch> out;
    for (const TrackRun &run : grade::track_runs(l)) {
        Stretch cur;
        // Stores the stretch if it holds anything and starts a fresh one. The reset matters
        // because `cur` has been moved from and its length and nodes would otherwise carry over.
        auto close = [&] {
            if (!cur.edges.empty())
                out.push_back(std::move(cur));
            cur = Stretch{};
        };
        for (std::size_t k = 0; k < run.steps.size(); ++k) {
            const RunStep &step = run.steps[k];
            if (legs.contains(step.edge)) {
                close();
                continue;
            }
            // The first edge after a cut fixes the start node. The end node is rewritten at every
            // step, so it is right whenever the stretch closes.
            if (cur.edges.empty()) {
                cur.start_node = run.nodes[k];
                cur.start_is_end = is_end(cur.start_node);
            }
            double len = run.along_mm[k + 1] - run.along_mm[k];
            // The edge starts at the length gathered so far, so it must be stored before `len` is
            // added.
            cur.edges.push_back(StretchEdge{step.edge, cur.length_mm, step.forward, len});
            cur.length_mm += len;
            cur.end_node = run.nodes[k + 1];
            cur.end_is_end = is_end(cur.end_node);
        }
        // A run that does not finish on a turnout leg still has its last stretch open here.
        close();
    }
    return out;
}

// Gives section ids in travel order, taking only sections that lie entirely on this stretch.
// `make_block` depends on this order to know which section is at which end.
std::vector<std::string> sections_on_stretch(const Layout &l, const Stretch &s) {
    std::vector<std::pair<double, std::string>> found;
    for (const Section &sec : l.sections) {
        if (!wholly_on(sec, s))
            continue;
        double sum = 0;
        for (const Interval &i : sec.intervals) {
            const StretchEdge *e = stretch_edge(s, i.edge);
            double m = (i.from_mm + i.to_mm) / 2;
            // The sort key is the mean of the intervals' middles along the stretch. Intervals at 0
            // to 100 and 100 to 400 give (50 + 250) / 2 = 150.
            sum += e->forward ? e->start_mm + m : e->start_mm + (e->length_mm - m);
        }
        found.emplace_back(sum / static_cast<double>(sec.intervals.size()), sec.id);
    }
    // `strong_order` also ranks NaN, for which a plain `<` would break the ordering the sort
    // requires. Being stable, the sort keeps layout order for ties.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return std::strong_order(a.first, b.first) < 0;
    });
    std::vector<std::string> out;
    for (auto &f : found)
        out.push_back(std::move(f.second));
    return out;
}

// Appends a block over sections given in travel order from side A to side B; the list must not be
// empty. A closed side gets no enter section, in sensor or stop distance, and the other code here
// reads an empty `enter` as closed. The new block is the last in `l.blocks`, which `split_block`
// uses.
std::string make_block(Layout &l, const std::vector<std::string> &sections, bool a_closed, bool b_closed) {
    Block b;
    b.id = edit::next_free_id("B", l.blocks);
    b.sections = sections;
    b.side_a.label = "A";
    b.side_b.label = "B";
    const std::size_t k = sections.size();
    std::optional<double> stop;
    // A single section has no second sensor to stop at, so it gets a distance: 50 mm short of the
    // end, but at least half the length. A 300 mm section gives 250, an 80 mm one gives 40. Longer
    // lists leave the distance empty.
    if (k == 1) {
        double first = section_length(find_section(l, sections.front()));
        stop = std::round(std::max(first - 50, first / 2));
    }
    if (!a_closed) {
        b.side_a.enter = {sections.front()};
        // The in sensor is the next to last section the train reaches. Of four sections, a train
        // entering at side A stops by the third and one from side B by the second; with three,
        // both use the middle one.
        if (k == 2)
            b.side_a.in = {sections[1]};
        else if (k >= 3)
            b.side_a.in = {sections[k - 2]};
        b.side_a.stop_mm = stop;
    }
    if (!b_closed) {
        b.side_b.enter = {sections.back()};
        if (k == 2)
            b.side_b.in = {sections[0]};
        else if (k >= 3)
            b.side_b.in = {sections[1]};
        b.side_b.stop_mm = stop;
    }
    // The id is copied out because the block is moved into the layout on the next line.
    std::string id = b.id;
    l.blocks.push_back(std::move(b));
    return id;
}

namespace {

// The free numbers of ids "<prefix><n>": the smallest unused n from 1, as
// the layout's own id makers choose them, kept across many new records.
class IdPool {
public:
    template <class R>
    IdPool(std::string_view prefix, const std::vector<R> &records) : prefix_(prefix) {
        for (const R &r : records) {
            std::string_view id = r.id;
            // An id with more than 18 digits is passed over, so `stoull` below cannot overflow.
            if (!id.starts_with(prefix_) || id.size() == prefix_.size() || id.size() - prefix_.size() > 18)
                continue;
            std::string_view digits = id.substr(prefix_.size());
            // Only a plain number without a leading zero can clash with an id made here: "g01" is
            // a different id from "g1" and blocks nothing.
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                digits.front() == '0')
                continue;
            used_.insert(std::stoull(std::string(digits)));
        }
    }
    // The cursor only moves up, so many ids cost one pass in total. With g1 and g3 present it
    // gives g2, then g4.
    std::string next() {
        while (used_.contains(cursor_))
            ++cursor_;
        used_.insert(cursor_);
        return prefix_ + std::to_string(cursor_);
    }

private:
    std::string prefix_;
    std::set<unsigned long long> used_;
    unsigned long long cursor_ = 1;
};

// The id pools and the edge lookup of one run of block building; the
// layout's edges do not change meanwhile.
struct Pools {
    // The pools see the records present now and the ids they hand out themselves. While one is in
    // use, new gaps, sections and blocks must take their ids from it, or an id could be given
    // twice.
    explicit Pools(const Layout &l)
        : gaps("g", l.gaps), sections("s", l.sections), blocks("B", l.blocks), edges(l) {}
    IdPool gaps, sections, blocks;
    EdgeLookup edges;
};

Result<std::string> lay_three(Layout &l, const Stretch &s, double a, double b, const BlockOptions &o,
                              std::uint32_t &next_address, Pools &ids_of);

} // namespace

Result<std::string> three_section_block(Layout &l, const Stretch &s, double a, double b, const BlockOptions &o,
                                        std::uint32_t &next_address) {
    // One block needs pools of its own; `propose` keeps one set for all its blocks and calls
    // `lay_three` directly.
    Pools pools(l);
    return lay_three(l, s, a, b, o, next_address, pools);
}

namespace {

Result<std::string> lay_three(Layout &l, const Stretch &s, double a, double b, const BlockOptions &o,
                              std::uint32_t &next_address, Pools &pools) {
    // Three addresses are needed, so 65533 is the last start that fits. The test comes before any
    // change to the layout.
    if (next_address + 2 > kMaxAddress)
        return fail("no address left above 65535");
    const double L = b - a;
    // The length of each end section, bounded by the options and never over a third of the window.
    // With a fraction of 0.2 and bounds 100 and 300, a 900 mm window gives 180, 540 and 180; a 240
    // mm window gives three times 80. `clamp` requires `end_min_mm` not to exceed `end_max_mm`.
    const double t = std::min(L / 3, std::clamp(o.end_fraction * L, o.end_min_mm, o.end_max_mm));
    // All four gaps must exist before the sections are made, since each section takes its extent
    // from the gaps around its middle.
    for (double at : {a, a + t, b - t, b}) {
        const auto point = s.point_at(at);
        const auto &edge = point.first;
        const double offset = point.second;
        // A gap less than 0.5 mm away on the same edge is used again. This is how two blocks in a
        // row share the one at their border.
        bool near = std::any_of(l.gaps.begin(), l.gaps.end(), [&](const Gap &g) {
            return g.edge == edge && std::abs(g.offset_mm - offset) < 0.5;
        });
        if (!near) {
            // As `add_gap` lays it: the offset clamped to the edge.
            const Edge *e = pools.edges.find(edge);
            double len = e && e->length_mm > 0 ? e->length_mm : 0.0;
            double off = std::isnan(offset) ? 0.0 : std::clamp(offset, 0.0, len);
            l.gaps.push_back(Gap{pools.gaps.next(), edge, off, Rail::both});
        }
    }
    std::vector<std::string> ids;
    for (double mid : {a + t / 2, (a + b) / 2, b - t / 2}) {
        auto [edge, offset] = s.point_at(mid);
        Section sec;
        sec.id = pools.sections.next();
        // Three ways to find the extent, tried in turn: along the stretch, then by following the
        // track to its gaps, and last on the single edge. The last one yields an interval in every
        // case, so no section is left without one.
        sec.intervals = stretch_intervals(l, s, mid);
        if (sec.intervals.empty())
            sec.intervals = gap_bounded_intervals(l, edge, offset);
        if (sec.intervals.empty())
            sec.intervals = {between_gaps(l, edge, offset)};
        // The cast cannot lose anything, because the range was checked at the top. The caller's
        // counter moves on by three for each block.
        sec.address = static_cast<std::uint16_t>(next_address++);
        ids.push_back(sec.id);
        l.sections.push_back(std::move(sec));
    }
    Block blk;
    blk.id = pools.blocks.next();
    blk.sections = ids;
    // Both sides use the middle section as the in sensor, so neither needs a stop distance. Both
    // are open, even at a dead end.
    blk.side_a = Approach{"A", {ids[0]}, {ids[1]}, std::nullopt};
    blk.side_b = Approach{"B", {ids[2]}, {ids[1]}, std::nullopt};
    std::string id = blk.id;
    l.blocks.push_back(std::move(blk));
    return id;
}

} // namespace

// One above the highest address of any section or point sensor, but not below the configured first
// one. With 12 as the highest, a first address of 1 gives 13 and one of 101 gives 101.
std::uint32_t next_section_address(const Layout &l, const BlockOptions &o) {
    std::optional<std::uint32_t> highest;
    for (const Section &s : l.sections)
        if (s.address)
            highest = std::max<std::uint32_t>(highest.value_or(0), *s.address);
    for (const PointSensor &p : l.point_sensors)
        if (p.address)
            highest = std::max<std::uint32_t>(highest.value_or(0), *p.address);
    // Computed in 32 bits: a highest address of 65535 gives 65536, which `lay_three` then refuses.
    std::uint32_t next = highest ? std::max<std::uint32_t>(o.first_section_address, *highest + 1)
                                 : o.first_section_address;
    // Zero is not handed out, even when the options start there.
    return std::max<std::uint32_t>(next, 1);
}

namespace {

// Distances in mm from the start of the stretch. `mid` averages the intervals' middles and can
// differ from the centre between `lo` and `hi` when the intervals have unequal lengths.
struct Span {
    double lo = 0, hi = 0, mid = 0;
};

// Where a section lies on a stretch: its span and the mean of its intervals' middles.
// The first section with each id: a proposal looks sections up for every
// block on every stretch, too often for a scan of the list each time.
using SectionIndex = std::unordered_map<std::string_view, const Section *>;

// The keys and values point into `l.sections`, so the index is void once that vector or its ids
// change.
SectionIndex index_sections(const Layout &l) {
    SectionIndex out;
    out.reserve(l.sections.size());
    for (const Section &sec : l.sections)
        out.emplace(sec.id, &sec);
    return out;
}

// A stretch's edges by id (the first of each), for lookups from every block.
using StretchEdges = std::unordered_map<std::string_view, const StretchEdge *>;

// The result points into `s.edges`, so the stretch must outlive it.
StretchEdges index_stretch(const Stretch &s) {
    StretchEdges out;
    out.reserve(s.edges.size());
    for (const StretchEdge &e : s.edges)
        out.emplace(e.edge, &e);
    return out;
}

// Empty when the id is unknown, the section has no intervals, or one of them lies off this
// stretch. Callers use that as the test for whether a block really lies here.
std::optional<Span> span_on(const SectionIndex &sections, const StretchEdges &on, std::string_view id) {
    auto found = sections.find(id);
    const Section *sec = found == sections.end() ? nullptr : found->second;
    auto edge_of = [&](std::string_view edge) -> const StretchEdge * {
        auto it = on.find(edge);
        return it == on.end() ? nullptr : it->second;
    };
    if (!sec || sec->intervals.empty() ||
        !std::all_of(sec->intervals.begin(), sec->intervals.end(),
                     [&](const Interval &i) { return edge_of(i.edge) != nullptr; }))
        return std::nullopt;
    // Starting from reversed infinities, the first interval sets both bounds.
    Span sp{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0};
    for (const Interval &i : sec->intervals) {
        const StretchEdge *e = edge_of(i.edge);
        // A backward edge swaps the two ends, which is why `lo` and `hi` each look at both. On a
        // 300 mm edge that starts at 500, offsets 100 and 200 map to 700 and 600.
        auto map = [&](double d) { return e->forward ? e->start_mm + d : e->start_mm + (e->length_mm - d); };
        sp.lo = std::min({sp.lo, map(i.from_mm), map(i.to_mm)});
        sp.hi = std::max({sp.hi, map(i.from_mm), map(i.to_mm)});
        sp.mid += map((i.from_mm + i.to_mm) / 2);
    }
    sp.mid /= static_cast<double>(sec->intervals.size());
    return sp;
}

// Side A lies toward the stretch's start unless a one-section block's
// closed side says otherwise.
bool a_toward_start_one(const Block &b, const Stretch &s) {
    // A single section gives no order to read a direction from. If just one end of the stretch is
    // a dead end and one side is closed, the closed side faces it: with the dead end at the far
    // end and A closed, A lies toward the end.
    if (s.end_is_end && !s.start_is_end && b.side_a.enter.empty())
        return false;
    if (s.start_is_end && !s.end_is_end && b.side_b.enter.empty())
        return false;
    return true;
}

// For each stretch, in block order, the blocks with sections that may lie
// on it: a section lies on a stretch only when each of its intervals does,
// so a block's first section's first interval names the only stretches to
// look at. An edge id may stand on several stretches when ids repeat.
std::vector<std::vector<const Block *>> blocks_by_stretch(const Layout &l,
                                                          const std::vector<Stretch> &stretches,
                                                          const SectionIndex &sections) {
    // The positions of the stretches on which an edge stands, in rising order.
    std::unordered_map<std::string_view, std::vector<std::size_t>> stretches_of;
    for (std::size_t i = 0; i < stretches.size(); ++i)
        for (const StretchEdge &e : stretches[i].edges) {
            std::vector<std::size_t> &at = stretches_of[e.edge];
            // Comparing with the last entry is enough to avoid listing a stretch twice, because
            // `i` only rises.
            if (at.empty() || at.back() != i)
                at.push_back(i);
        }
    // Has the same positions as `stretches`. A listed block is only a candidate, since its other
    // sections are not looked at here.
    std::vector<std::vector<const Block *>> out(stretches.size());
    for (const Block &b : l.blocks) {
        if (b.sections.empty())
            continue;
        auto sec = sections.find(b.sections.front());
        if (sec == sections.end() || sec->second->intervals.empty())
            continue;
        auto it = stretches_of.find(sec->second->intervals.front().edge);
        if (it == stretches_of.end())
            continue;
        for (std::size_t i : it->second)
            out[i].push_back(&b);
    }
    return out;
}

// The stretches of a layout with its sections indexed and the blocks that
// may lie on each stretch, as the links and the measures both start from.
struct Walk {
    // The order of the members matters: they are initialised as declared, and `candidates` is
    // built from the two before it.
    SectionIndex sections;
    std::vector<Stretch> stretches;
    std::vector<std::vector<const Block *>> candidates;
    explicit Walk(const Layout &l)
        : sections(index_sections(l)), stretches(plain_stretches(l)),
          candidates(blocks_by_stretch(l, stretches, sections)) {}
};

std::map<std::string, BlockMeasure> measure_on(const Layout &l, const Walk &w) {
    std::map<std::string, BlockMeasure> out;
    const SectionIndex &sections = w.sections;
    // Blocks without sections are on no candidate list and get an empty measure here. A block
    // whose sections do not all lie on one stretch gets no entry at all.
    for (const Block &b : l.blocks)
        if (b.sections.empty())
            out[b.id] = BlockMeasure{};
    const std::vector<Stretch> &stretches = w.stretches;
    const auto &candidates = w.candidates;
    for (std::size_t si = 0; si < stretches.size(); ++si) {
        const Stretch &s = stretches[si];
        const StretchEdges on = index_stretch(s);
        for (const Block *bp : candidates[si]) {
            const Block &b = *bp;
            std::vector<Span> spans;
            for (const std::string &id : b.sections)
                if (auto sp = span_on(sections, on, id))
                    spans.push_back(*sp);
            // A section that is not on this stretch leaves a span out, which would also shift the
            // positions that `spans` shares with `b.sections`.
            if (spans.size() != b.sections.size())
                continue;
            // The block reaches from `f` to `e` along the stretch, including any track between its
            // sections.
            double f = std::numeric_limits<double>::infinity(), e = -f;
            for (const Span &sp : spans)
                f = std::min(f, sp.lo), e = std::max(e, sp.hi);
            BlockMeasure m;
            m.length_mm = e - f;
            // Side A is at the start when the last section's centre lies at or beyond the first
            // one's; this shows whether the section list runs with the stretch or against it.
            bool a_start = spans.size() >= 2
                               ? (spans.back().lo + spans.back().hi) / 2 >= (spans.front().lo + spans.front().hi) / 2
                               : a_toward_start_one(b, s);
            auto index_of = [&](const std::string &id) -> std::optional<std::size_t> {
                auto it = std::find(b.sections.begin(), b.sections.end(), id);
                if (it == b.sections.end())
                    return std::nullopt;
                return static_cast<std::size_t>(it - b.sections.begin());
            };
            for (bool side_a : {true, false}) {
                const Approach &ap = side_a ? b.side_a : b.side_b;
                const std::string key = side_a ? "A" : "B";
                if (ap.enter.empty())
                    continue;
                bool at_f = side_a == a_start;
                // The distance from this side's end of the block to the near edge of a section, so
                // both sides are measured in their own direction of travel.
                auto dist = [&](std::size_t i) { return at_f ? spans[i].lo - f : e - spans[i].hi; };
                auto E = index_of(ap.enter.front());
                if (E)
                    m.enter_mm[key] = dist(*E);
                // With a separate in sensor the distance runs from one section's near edge to the
                // other's. For sections at 0 to 180, 180 to 720 and 720 to 900, both sides get
                // 180. An in section that does not lie further on gives no entry.
                if (!ap.in.empty() && ap.in.front() != ap.enter.front()) {
                    auto I = index_of(ap.in.front());
                    if (E && I && dist(*E) < dist(*I))
                        m.in_mm[key] = dist(*I) - dist(*E);
                } else if (E) {
                    // Without a separate in sensor the stop is reckoned from the track left after
                    // entry, by the rule of `make_block` but unrounded: 50 mm short of the far
                    // end, or half of it on short track.
                    double R = m.length_mm - dist(*E);
                    m.stop_mm[key] = std::isnan(R / 2) ? R - 50 : std::max(R - 50, R / 2);
                }
            }
            out[b.id] = m;
        }
    }
    return out;
}

TrackConnections connections_on(const Layout &l, const Walk &w) {
    TrackConnections out;
    std::unordered_map<std::string_view, std::size_t> ends;
    ends.reserve(2 * l.edges.size());
    for (const Edge &e : l.edges) {
        ++ends[e.a];
        ++ends[e.b];
    }
    // The turnout terminals at each node. An ordered map, so the links made from it at the end
    // come out in the same order each time.
    std::map<std::string, std::vector<TurnoutTerminal>> turnout_ends;
    const std::vector<std::vector<std::string>> pieces = piece_turnouts_each(l);
    const EdgeLookup edge_of(l);
    for (const Turnout &t : l.turnouts) {
        // Only a lone turnout with two legs has a symbol here. The others are reported in
        // `not_drawn` and add no terminals. `pieces` is indexed by the turnout's place in the
        // layout, hence the pointer difference.
        if (t.legs.size() != 2 || pieces[static_cast<std::size_t>(&t - l.turnouts.data())].size() >= 2) {
            out.not_drawn.push_back(t.id);
            continue;
        }
        turnout_ends[t.node].push_back({t.id, "toe"});
        for (const Leg &leg : t.legs) {
            const Edge *e = edge_of.find(leg.end.edge);
            if (!e)
                continue;
            // The leg's edge belongs to the turnout and to no stretch, so its terminal sits at the
            // node on the far side, where the next track begins.
            turnout_ends[leg.end.end == End::A ? e->b : e->a].push_back({t.id, leg.name});
        }
    }
    // A turnout comes before a dead end, and if several share the node the first one recorded is
    // taken.
    auto terminal_at = [&](const std::string &node, bool dead_end) -> Terminal {
        if (auto it = turnout_ends.find(node); it != turnout_ends.end() && !it->second.empty())
            return it->second.front();
        if (dead_end)
            return EndTerminal{};
        return OpenTerminal{};
    };
    std::unordered_set<std::string_view> stretch_ends; // views into `stretches`
    const SectionIndex &sections = w.sections;
    const std::vector<Stretch> &stretches = w.stretches;
    const auto &candidates = w.candidates;
    for (std::size_t si = 0; si < stretches.size(); ++si) {
        const Stretch &s = stretches[si];
        stretch_ends.insert(s.start_node);
        stretch_ends.insert(s.end_node);
        const StretchEdges edges_on = index_stretch(s);
        struct OnStretch {
            const Block *block;
            double centre;
            bool a_start;
        };
        std::vector<OnStretch> on;
        for (const Block *bp : candidates[si]) {
            // The first and last sections decide whether the block belongs in the chain. One with
            // an unplaceable middle section is still linked, but gets no placement.
            const Block &b = *bp;
            auto first = span_on(sections, edges_on, b.sections.front());
            auto last = span_on(sections, edges_on, b.sections.back());
            if (!first || !last)
                continue;
            bool a_start = b.sections.size() >= 2 ? last->mid >= first->mid : a_toward_start_one(b, s);
            on.push_back({&b, (first->mid + last->mid) / 2, a_start});
            // For an even count this is the later of the two central sections: the third of four.
            auto middle = span_on(sections, edges_on, b.sections[b.sections.size() / 2]);
            if (!middle)
                continue;
            auto [edge_id, offset] = s.point_at(middle->mid);
            const Edge *e = edge_of.find(edge_id);
            if (!e)
                continue;
            bool forward = true;
            for (const StretchEdge &se : s.edges)
                if (se.edge == edge_id) {
                    forward = se.forward;
                    break;
                }
            Pose p = pose_at(e->geometry, offset);
            // The heading is to point from side A to side B. It is turned by half a circle when
            // either the block or the edge runs against the stretch, but not when both do, as the
            // two reversals cancel.
            double h = p.heading + (a_start != forward ? 180.0 : 0.0);
            h = std::fmod(h, 360.0);
            // `fmod` keeps the sign of its input, so -90 stays negative and becomes 270 here.
            if (h < 0)
                h += 360;
            out.placements.push_back({b.id, p.pos.x, p.pos.y, h});
        }
        // The chain below joins neighbours, so the blocks must be in order along the stretch and
        // not in layout order.
        std::stable_sort(on.begin(), on.end(), [](const OnStretch &a, const OnStretch &b) {
            return std::strong_order(a.centre, b.centre) < 0;
        });
        Terminal prev = terminal_at(s.start_node, s.start_is_end);
        // A closed loop with no turnout and no block would only yield a link from its node to
        // itself.
        if (s.start_node == s.end_node && !turnout_ends.contains(s.start_node) && on.empty())
            continue;
        // Each link enters a block at the side facing the start, and the next one leaves from the
        // opposite side. With B1 lying forward and B2 reversed: start to B1 A, B1 B to B2 B, B2 A
        // to the end. Without blocks the two ends are linked directly.
        for (const OnStretch &b : on) {
            std::string entry = b.a_start ? "A" : "B";
            out.links.push_back({prev, BlockTerminal{b.block->id, entry}});
            prev = BlockTerminal{b.block->id, b.a_start ? "B" : "A"};
        }
        out.links.push_back({prev, terminal_at(s.end_node, s.end_is_end)});
    }
    for (const auto &[node, list] : turnout_ends) {
        // Stretch ends are linked already. What remains are nodes where turnouts meet directly or
        // a leg leads nowhere.
        if (stretch_ends.contains(node))
            continue;
        if (list.size() == 1) {
            auto it = ends.find(node);
            bool dead = it != ends.end() && it->second == 1;
            // A single terminal leads to a dead end or to open track, by the number of edge ends
            // at the node. Two are joined to each other, and three or more get no link because no
            // pairing is evident.
            out.links.push_back({list[0], dead ? Terminal{EndTerminal{}} : Terminal{OpenTerminal{}}});
        } else if (list.size() == 2) {
            out.links.push_back({list[0], list[1]});
        }
    }
    return out;
}

} // namespace

std::map<std::string, BlockMeasure> measure(const Layout &l) { return measure_on(l, Walk(l)); }

TrackConnections connections(const Layout &l) { return connections_on(l, Walk(l)); }

TrackSurvey survey(const Layout &l) {
    // Both results come from one walk, which saves finding the stretches and indexing the sections
    // twice.
    const Walk w(l);
    return {connections_on(l, w), measure_on(l, w)};
}

// Fills a layout without blocks and gives addresses to the turnouts that have no ports. The result
// counts blocks only and may be 0 although turnouts were changed.
Result<std::size_t> propose(Layout &layout, const BlockOptions &o) {
    if (!layout.blocks.empty())
        return fail("the layout has blocks already");
    // Everything happens on this copy, and the layout is replaced in the last step; running out of
    // addresses halfway leaves it untouched.
    Layout l = layout;
    std::uint32_t next = next_section_address(l, o);
    std::vector<Stretch> stretches = plain_stretches(l);
    // The order of the stretches decides the block numbers and section addresses, so they are
    // sorted by where they lie: in rows by `y`, then by `x` within a row.
    if (stretches.size() >= 2) {
        std::vector<std::pair<std::int64_t, std::int64_t>> keys;
        for (const Stretch &s : stretches) {
            auto [edge, offset] = s.point_at(s.length_mm / 2);
            Vec2 p{0, 0};
            if (const Edge *e = edge_by_id(l, edge))
                p = pose_at(e->geometry, offset).pos;
            // Dividing by 200 and rounding puts nearby heights in one row: y = 90 gives row 0 and
            // y = 110 gives row 1. Whole numbers also give the sort a strict order even when a
            // coordinate is NaN.
            keys.emplace_back(saturate(std::round(p.y / 200)), saturate(std::trunc(p.x)));
        }
        std::vector<std::size_t> order(stretches.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        std::vector<Stretch> sorted;
        for (std::size_t i : order)
            sorted.push_back(std::move(stretches[i]));
        stretches = std::move(sorted);
    }
    std::size_t made = 0;
    // If there are sections already, each stretch holding some becomes one block over all of them
    // and no new track sections are laid. The length limits in the options do not apply here.
    if (!l.sections.empty()) {
        for (const Stretch &s : stretches) {
            std::vector<std::string> ids = sections_on_stretch(l, s);
            if (ids.empty())
                continue;
            make_block(l, ids, s.start_is_end, s.end_is_end);
            ++made;
        }
    } else {
        Pools pools(l);
        for (const Stretch &s : stretches) {
            const double L = s.length_mm;
            if (L < o.min_stretch_mm)
                continue;
            // Rounds up so that no part exceeds the maximum: 2500 mm with a maximum of 1000 gives
            // three parts of about 833 mm.
            auto parts = static_cast<std::size_t>(std::max(1.0, std::ceil(L / o.max_block_mm)));
            for (std::size_t j = 0; j < parts; ++j) {
                // Computed from `j` each time and not summed up, so the end of one part equals the
                // start of the next and `lay_three` finds the gap there.
                double from = static_cast<double>(j) * L / static_cast<double>(parts);
                double to = static_cast<double>(j + 1) * L / static_cast<double>(parts);
                CV_TRY(lay_three(l, s, from, to, o, next, pools));
                ++made;
            }
        }
    }

    // Every address an accessory listens on is taken, not only the turnouts':
    // a turnout on a signal's address would switch the signal too.
    const std::set<std::uint16_t> used = used_decoder_addresses(l);
    // Counts on from here for each group, skipping used addresses: starting at 1 with 1, 2 and 4
    // in use, the groups get 3, 5 and 6.
    std::uint32_t current = std::max<std::uint32_t>(o.first_turnout_address, 1);
    std::set<std::string> handled;
    // The turnouts of one piece (a double slip's records) share an address:
    // the piece is that of the first leg's edge, with the leg name's prefix
    // before a ".", as `piece_turnouts` sees it; computed once for all.
    std::unordered_map<std::string_view, std::size_t> edge_at;
    // Runs backward so that the first edge with a repeated id is the one that stays.
    for (std::size_t i = l.edges.size(); i-- > 0;)
        edge_at[l.edges[i].id] = i;
    using Key = std::tuple<std::string, std::size_t, std::optional<std::string>>;
    // One entry per turnout. It stays empty when there are no legs or the first leg's edge is
    // unknown, and such a turnout gets an address to itself.
    std::vector<std::optional<Key>> keys;
    std::map<Key, std::vector<std::size_t>> by_key;
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        std::optional<Key> key;
        if (!t.legs.empty())
            if (auto it = edge_at.find(t.legs[0].end.edge); it != edge_at.end()) {
                const Edge &e = l.edges[it->second];
                std::string_view name = t.legs[0].name;
                // No dot leaves the prefix unset, which is a different key from an empty prefix. A
                // leg named "a.left" gives "a".
                std::optional<std::string> prefix;
                if (auto dot = name.find('.'); dot != std::string_view::npos)
                    prefix = std::string(name.substr(0, dot));
                key = Key{e.source.plan, e.source.index, prefix};
                by_key[*key].push_back(i);
            }
        keys.push_back(key);
    }
    for (std::size_t ti = 0; ti < l.turnouts.size(); ++ti) {
        // `handled` keeps the later members of a group from taking another address.
        if (!l.turnouts[ti].ports.empty() || handled.contains(l.turnouts[ti].id))
            continue;
        std::uint32_t address = current;
        // The limit is tested before the cast, as 65536 would turn into 0 when cut to 16 bits.
        while (address <= kMaxAddress && used.contains(static_cast<std::uint16_t>(address)))
            ++address;
        if (address > kMaxAddress)
            return fail("no address left above 65535");
        std::set<std::string> group;
        if (keys[ti])
            for (std::size_t k : by_key[*keys[ti]])
                group.insert(l.turnouts[k].id);
        else
            group.insert(l.turnouts[ti].id);
        for (Turnout &t : l.turnouts) {
            if (!group.contains(t.id))
                continue;
            t.ports = {Port{static_cast<std::uint16_t>(address), std::nullopt}};
            // The position named "straight" is switched by the green port, and the rest by the red
            // one.
            for (TurnoutPosition &p : t.positions)
                p.ports = {p.name == "straight" ? PortColor::green : PortColor::red};
            handled.insert(t.id);
        }
        current = address + 1;
    }
    // The only write to the caller's layout.
    layout = std::move(l);
    return made;
}

// Makes a block from the selected edges in one of two ways. If they touch free sections, those are
// grouped; otherwise three new sections are laid over the selected length.
Result<std::string> add_block(Layout &layout, const std::vector<std::string> &edges, const BlockOptions &o) {
    std::vector<Stretch> stretches = plain_stretches(layout);
    const std::set<std::string> selected(edges.begin(), edges.end());
    const Stretch *s = nullptr;
    // The first stretch with a selected edge is used, and selected edges elsewhere are ignored.
    for (const Stretch &c : stretches)
        if (std::any_of(c.edges.begin(), c.edges.end(), [&](const StretchEdge &e) { return selected.contains(e.edge); })) {
            s = &c;
            break;
        }
    if (!s)
        return fail("the selection holds no plain track (only turnouts)");
    std::set<std::string> in_blocks = sections_in_blocks(layout);
    std::vector<std::string> on_stretch = sections_on_stretch(layout, *s);
    std::vector<std::size_t> touched;
    for (std::size_t i = 0; i < on_stretch.size(); ++i) {
        // Sections in a block are skipped here. If the selection touches no others, the search for
        // covered track below meets them and refuses.
        if (in_blocks.contains(on_stretch[i]))
            continue;
        const Section *sec = find_section(layout, on_stretch[i]);
        if (sec && std::any_of(sec->intervals.begin(), sec->intervals.end(),
                               [&](const Interval &iv) { return selected.contains(iv.edge); }))
            touched.push_back(i);
    }
    if (!touched.empty()) {
        // Takes the whole run from the first to the last touched section, so that the block has no
        // hole. Touching s2 and s4 also brings in s3, and fails if s3 belongs to a block.
        std::vector<std::string> range(on_stretch.begin() + static_cast<std::ptrdiff_t>(touched.front()),
                                       on_stretch.begin() + static_cast<std::ptrdiff_t>(touched.back()) + 1);
        for (const std::string &id : range)
            if (in_blocks.contains(id))
                return fail(fmt::format("section {} is in a block already", id));
        // A side is closed only when the run reaches that end of the stretch and the track stops
        // there.
        bool a_closed = touched.front() == 0 && s->start_is_end;
        bool b_closed = touched.back() + 1 == on_stretch.size() && s->end_is_end;
        return make_block(layout, range, a_closed, b_closed);
    }
    // The window spans from the first to the last selected edge, including any unselected edges
    // between them.
    double u = std::numeric_limits<double>::infinity(), v = -std::numeric_limits<double>::infinity();
    for (const StretchEdge &e : s->edges)
        if (selected.contains(e.edge)) {
            u = std::min(u, e.start_mm);
            v = std::max(v, e.start_mm + e.length_mm);
        }
    std::set<std::string> covered;
    // The 0.5 mm margin keeps an edge that merely meets the window at a joint from counting as
    // covered.
    for (const StretchEdge &e : s->edges)
        if (e.start_mm + e.length_mm > u + 0.5 && e.start_mm < v - 0.5)
            covered.insert(e.edge);
    for (const Section &sec : layout.sections)
        if (std::any_of(sec.intervals.begin(), sec.intervals.end(),
                        [&](const Interval &iv) { return covered.contains(iv.edge); }))
            return fail(fmt::format("the track is in section {} already", sec.id));
    // Each of the three sections needs at least `end_min_mm`: with 100, a window of 299 mm is
    // refused.
    if (3 * o.end_min_mm > v - u)
        return fail(fmt::format("{} mm is too short for a block", v - u));
    Layout l = layout;
    std::uint32_t next = next_section_address(l, o);
    auto id = three_section_block(l, *s, u, v, o, next);
    // The copy is kept only on success; otherwise the error passes to the caller and the layout
    // stays as it was.
    if (id.ok())
        layout = std::move(l);
    return id;
}

Result<std::string> block_of_section(Layout &l, std::string_view section) {
    const Section *sec = find_section(l, section);
    if (!sec)
        return fail(fmt::format("no section {}", section));
    // A section belongs to one block at most, so it is looked for in all of them.
    for (const Block &b : l.blocks)
        if (std::find(b.sections.begin(), b.sections.end(), section) != b.sections.end())
            return fail(fmt::format("{} is in block {} already", section, b.id));
    // Both sides stay open if the section lies on no single stretch, for instance when it reaches
    // over a turnout.
    bool a_closed = false, b_closed = false;
    for (const Stretch &s : plain_stretches(l)) {
        if (!wholly_on(*sec, s))
            continue;
        std::vector<std::string> on = sections_on_stretch(l, s);
        // A side is closed when the section is the outermost one at a dead end, as no train can
        // come from there.
        a_closed = s.start_is_end && !on.empty() && on.front() == section;
        b_closed = s.end_is_end && !on.empty() && on.back() == section;
        break;
    }
    return make_block(l, {std::string(section)}, a_closed, b_closed);
}

Status split_block(Layout &l, std::string_view id, std::string_view after) {
    auto it = std::find_if(l.blocks.begin(), l.blocks.end(), [&](const Block &b) { return b.id == id; });
    if (it == l.blocks.end())
        return fail(fmt::format("no block {}", id));
    auto pos = std::find(it->sections.begin(), it->sections.end(), after);
    if (pos == it->sections.end())
        return fail(fmt::format("{} is not in block {}", after, id));
    // The cut falls after the named section, so at least one must follow it or the second block
    // would be empty.
    if (pos + 1 == it->sections.end())
        return fail(fmt::format("{} is the block's last section", after));
    // The copy and the two positions are taken before the erase, which invalidates `it` and `pos`.
    Block old = *it;
    auto i = static_cast<std::size_t>(it - l.blocks.begin());
    auto cut = static_cast<std::size_t>(pos - it->sections.begin()) + 1;
    l.blocks.erase(it);
    std::vector<std::string> first(old.sections.begin(), old.sections.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<std::string> second(old.sections.begin() + static_cast<std::ptrdiff_t>(cut), old.sections.end());

    // The new inner side is open, and the outer one stays closed if it was before. `make_block`
    // works out in sensors and stop distances afresh, so values set by hand are not carried over.
    make_block(l, first, old.side_a.enter.empty(), false);
    Block part1 = std::move(l.blocks.back());
    l.blocks.pop_back();
    // The first part takes over the old id and place in the list, so references to the block by
    // that id now mean this part.
    part1.id = old.id;
    part1.ov_id = old.ov_id;
    part1.rocrail_id.reset();
    l.blocks.insert(l.blocks.begin() + static_cast<std::ptrdiff_t>(i), std::move(part1));
    // Made only after the first part is back in the list, so the search for a free id sees the old
    // id as taken.
    make_block(l, second, false, old.side_b.enter.empty());
    return {};
}

void swap_block_sides(Layout &l, std::string_view id) {
    auto it = std::find_if(l.blocks.begin(), l.blocks.end(), [&](const Block &b) { return b.id == id; });
    if (it == l.blocks.end())
        return;
    std::swap(it->side_a, it->side_b);
    // The labels travelled with the swapped sides and are set again by position.
    it->side_a.label = "A";
    it->side_b.label = "B";
    // The section list runs from side A to side B, so it has to turn along with the sides.
    // Swapping twice restores the block.
    std::reverse(it->sections.begin(), it->sections.end());
}

// Takes the block's sections away with it, and those gaps that no remaining section needs.
Status remove_block(Layout &l, std::string_view id) {
    auto it = std::find_if(l.blocks.begin(), l.blocks.end(), [&](const Block &b) { return b.id == id; });
    if (it == l.blocks.end())
        return fail(fmt::format("no block {}", id));
    // Copied before the erase, which invalidates `it`; the sections themselves are copied because
    // their ends are still needed to find the gaps.
    std::set<std::string> listed(it->sections.begin(), it->sections.end());
    std::vector<Section> removed;
    for (const Section &s : l.sections)
        if (listed.contains(s.id))
            removed.push_back(s);
    std::erase_if(l.blocks, [&](const Block &b) { return b.id == id; });
    // Must come before the gaps are judged: the tests against `l.sections` are meant to see only
    // what remains.
    std::erase_if(l.sections, [&](const Section &s) { return listed.contains(s.id); });
    auto near_end = [](const std::vector<Section> &secs, const Gap &g) {
        for (const Section &s : secs)
            for (const Interval &iv : s.intervals)
                if (iv.edge == g.edge &&
                    (std::abs(iv.from_mm - g.offset_mm) < 0.5 || std::abs(iv.to_mm - g.offset_mm) < 0.5))
                    return true;
        return false;
    };
    // A gap at an edge's end also separates the track across its node: it
    // stays while a remaining section ends at that node on another edge.
    auto node_of = [&](const std::string &edge, double offset) -> const std::string * {
        // Gives a node only for an offset at one of the edge's ends. A gap in the middle of an
        // edge separates nothing across a node.
        const Edge *e = edge_by_id(l, edge);
        if (!e)
            return nullptr;
        if (std::abs(offset) < 0.5)
            return &e->a;
        if (std::abs(offset - e->length_mm) < 0.5)
            return &e->b;
        return nullptr;
    };
    auto ends_at_node = [&](const Gap &g) {
        const std::string *node = node_of(g.edge, g.offset_mm);
        if (!node)
            return false;
        for (const Section &s : l.sections)
            for (const Interval &iv : s.intervals)
                for (double end : {iv.from_mm, iv.to_mm})
                    if (const std::string *n = node_of(iv.edge, end); n && *n == *node)
                        return true;
        return false;
    };
    std::erase_if(l.gaps, [&](const Gap &g) {
        // With sections at 300 to 600 removed and 600 to 900 kept on one edge, the gap at 600
        // stays because the second still ends there, while the one at 300 goes if nothing else
        // ends at it.
        return near_end(removed, g) && !near_end(l.sections, g) && !ends_at_node(g);
    });
    return {};
}

} // namespace cv::edit::blocks
