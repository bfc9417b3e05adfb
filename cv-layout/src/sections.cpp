/*
 * Cuts the edges of a layout at their gaps and gathers the stretches into sections. Gap offsets
 * are first grouped by edge and sorted; a search then walks from stretch to stretch across nodes
 * until gaps stop it. Sections come in two kinds: those with `by_pieces` set are changed piece by
 * piece and split where gaps part them, the others are traced afresh from a spot inside them.
 * Adding or removing a gap leaves the sections as they are, and `refresh_piece_sections` brings
 * them in line afterwards.
 */
#include "cv/layout/sections.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>
#include <map>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "cv/layout/index.hpp"

namespace cv {

namespace {

// Tolerance for offsets along an edge, in mm: two offsets no further apart than this count as the
// same place.
constexpr double kEps = 1e-6;

// Takes the lowest free number, so an id freed by a removal is given out again: with g1 and g3 in
// the list the next is g2. The set holds views of the ids in the list, which must not change
// meanwhile.
template <class List> std::string new_id(const List &list, std::string_view prefix) {
    std::unordered_set<std::string_view> used;
    for (const auto &x : list)
        used.insert(x.id);
    for (std::size_t n = 1;; ++n) {
        std::string id = fmt::format("{}{}", prefix, n);
        if (!used.contains(id))
            return id;
    }
}

Section new_section(const Layout &l, std::vector<Interval> intervals, bool by_pieces) {
    Section s;
    s.id = new_id(l.sections, "s");
    s.intervals = std::move(intervals);
    s.by_pieces = by_pieces;
    return s;
}

// NaN loses against the other operand.
double lower(const Interval &i) {
    return std::fmin(i.from_mm, i.to_mm);
}
double upper(const Interval &i) {
    return std::fmax(i.from_mm, i.to_mm);
}

bool gap_near(const GapTable &gaps, std::string_view edge, double v) {
    auto it = gaps.find(edge);
    if (it == gaps.end())
        return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](double g) { return std::abs(g - v) <= kEps; });
}

// Only the two ends of an edge lie at a node: offset 0 gives `a`, the full length gives `b`, and
// an offset between them gives nothing. On an edge no longer than kEps, `a` wins. The result is a
// view and must not outlive the edge data behind the table.
std::optional<std::string_view> node_of(const EdgeTable &edges, std::string_view edge, double v) {
    auto it = edges.find(edge);
    if (it == edges.end())
        return std::nullopt;
    if (std::abs(v) <= kEps)
        return it->second.a;
    if (std::abs(v - it->second.length_mm) <= kEps)
        return it->second.b;
    return std::nullopt;
}

} // namespace

std::string add_gap(Layout &l, std::string_view edge, double offset_mm, Rail rail) {
    std::string id = new_id(l.gaps, "g");
    const Edge *e = edge_by_id(l, edge);
    // A length that is not a positive number clamps to 0.
    double len = e && e->length_mm > 0 ? e->length_mm : 0.0;
    // NaN is sorted out first because clamp would hand it on. On an edge of 200 mm, 250 becomes
    // 200 and -5 becomes 0. An unknown edge counts as length 0, so its gap is still stored, at
    // offset 0.
    double off = std::isnan(offset_mm) ? 0.0 : std::clamp(offset_mm, 0.0, len);
    l.gaps.push_back({id, std::string(edge), off, rail});
    return id;
}

void remove_gap(Layout &l, std::string_view id) {
    std::erase_if(l.gaps, [&](const Gap &g) { return g.id == id; });
}

// The offset is stored as given; unlike in `add_gap`, it is not clamped to the edge.
std::string add_point_sensor(Layout &l, std::string_view edge, double offset_mm) {
    PointSensor p;
    p.id = new_id(l.point_sensors, "p");
    p.edge = std::string(edge);
    p.offset_mm = offset_mm;
    l.point_sensors.push_back(p);
    return p.id;
}

void remove_point_sensor(Layout &l, std::string_view id) {
    std::erase_if(l.point_sensors, [&](const PointSensor &p) { return p.id == id; });
}

// Gives ascending offsets for each edge that has gaps. `gap_within` and `split_sections_at_gaps`
// search these lists by bisection and `edge_segments` takes its cuts in list order, so all three
// depend on the sorting.
GapTable gaps_by_edge(const Layout &l) {
    GapTable t;
    for (const Gap &g : l.gaps)
        t[g.edge].push_back(g.offset_mm);
    for (auto &[edge, offs] : t) {
        std::sort(offs.begin(), offs.end());
        std::vector<double> kept;
        // Compares with the last offset kept, not with the neighbour dropped before it, so a chain
        // of close gaps does not shrink to one: 0, 0.8e-6 and 1.6e-6 keep 0 and 1.6e-6.
        for (double o : offs)
            if (kept.empty() || !(std::abs(o - kept.back()) <= kEps))
                kept.push_back(o);
        offs = std::move(kept);
    }
    return t;
}

// If two edges share an id, the later one replaces the earlier.
EdgeTable edge_table(const Layout &l) {
    EdgeTable t;
    for (const Edge &e : l.edges)
        t.insert_or_assign(e.id, EdgeInfo{e.a, e.b, e.length_mm});
    return t;
}

// `gaps` must be ascending. For length 100 and gaps 0 and 40, the cuts are 0, 40 and 100. The gap
// at 0 makes no cut of its own but closes end a, so 0 to 40 reaches no node and 40 to 100 reaches
// b. There is at least one segment even for length 0, which `front` and `back` below rely on.
std::vector<EdgeSegment> edge_segments(double length_mm, const std::vector<double> &gaps) {
    std::vector<double> cuts{0};
    for (double g : gaps)
        if (g > kEps && g < length_mm - kEps)
            cuts.push_back(g);
    cuts.push_back(length_mm);
    std::vector<EdgeSegment> out;
    for (std::size_t i = 1; i < cuts.size(); ++i)
        out.push_back({cuts[i - 1], cuts[i], false, false});
    bool closed_a = std::any_of(gaps.begin(), gaps.end(), [](double g) { return g <= kEps; });
    bool closed_b =
        std::any_of(gaps.begin(), gaps.end(), [&](double g) { return g >= length_mm - kEps; });
    out.front().reaches_a = !closed_a;
    out.back().reaches_b = !closed_b;
    return out;
}

// Searches breadth first over pairs of edge and segment, starting from the segment that holds the
// offset. The list is empty if the index cannot be built or the edge is unknown. `within` limits
// the edges the search may enter; the start edge is not tested against it.
std::vector<Interval> gap_bounded_intervals(const Layout &l, std::string_view edge,
                                            double offset_mm,
                                            const std::optional<std::vector<std::string>> &within) {
    auto index = LayoutIndex::build(l);
    if (!index)
        return {};
    auto start_edge = index->edge(edge);
    if (!start_edge)
        return {};
    const GapTable gaps = gaps_by_edge(l);
    std::vector<std::vector<EdgeSegment>> segs(l.edges.size());
    // Stands in for the list of an edge without gaps, so that both arms of the choice below are
    // references and nothing is copied.
    static const std::vector<double> none;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        auto it = gaps.find(l.edges[i].id);
        segs[i] = edge_segments(l.edges[i].length_mm, it == gaps.end() ? none : it->second);
    }
    std::set<std::string_view> allowed;
    if (within)
        allowed.insert(within->begin(), within->end());

    // An offset right on a gap fits the segments on both sides, and the break makes the lower one
    // win. An offset that fits no segment, such as one past the end or NaN, leaves the first
    // segment as the start.
    std::size_t start_seg = 0;
    for (std::size_t k = 0; k < segs[*start_edge].size(); ++k)
        if (segs[*start_edge][k].from_mm - kEps <= offset_mm &&
            offset_mm <= segs[*start_edge][k].to_mm + kEps) {
            start_seg = k;
            break;
        }
    std::set<std::pair<std::size_t, std::size_t>> visited;
    std::deque<std::pair<std::size_t, std::size_t>> queue{{*start_edge, start_seg}};
    while (!queue.empty()) {
        auto cur = queue.front();
        queue.pop_front();
        // A segment can be queued from several neighbours before its turn comes. The insert lets
        // it through once, which is also what ends the search on a closed ring of track.
        if (!visited.insert(cur).second)
            continue;
        const EdgeSegment &sg = segs[cur.first][cur.second];
        // The walk goes on only through ends that reach their node; a segment with a gap at both
        // ends stops here.
        for (End end : {End::A, End::B}) {
            if (!(end == End::A ? sg.reaches_a : sg.reaches_b))
                continue;
            EndRef self{cur.first, end};
            for (const EndRef &q : index->ends_at(self)) {
                // Skips just the end being left, not its whole edge, so that an edge with both
                // ends at one node can still be entered from its other end.
                if (q == self)
                    continue;
                if (within && !allowed.contains(l.edges[q.edge].id))
                    continue;
                const auto &qs = segs[q.edge];
                // The neighbour is entered at the end that lies on the node: its last segment for
                // B, its first for A, and only if no gap closes that end.
                if (q.end == End::B && qs.back().reaches_b)
                    queue.push_back({q.edge, qs.size() - 1});
                else if (q.end == End::A && qs.front().reaches_a)
                    queue.push_back({q.edge, 0});
            }
        }
    }
    std::vector<Interval> out;
    // The set is ordered by edge and then by segment, so neighbouring segments follow each other
    // and can be merged. This may bridge a gap: if 0 to 40 and 40 to 100 were both reached round
    // the far ends, they come out as one interval, 0 to 100.
    for (const auto &[ei, si] : visited) {
        const EdgeSegment &sg = segs[ei][si];
        const std::string &id = l.edges[ei].id;
        if (!out.empty() && out.back().edge == id &&
            std::abs(out.back().to_mm - sg.from_mm) <= kEps)
            out.back().to_mm = sg.to_mm;
        else
            out.push_back({id, sg.from_mm, sg.to_mm});
    }
    return out;
}

// With no gap on any edge of the piece, its edges are taken whole and `offset_mm` has no effect.
// Otherwise the offset picks the side of the gaps, and the search is held to the edges of the
// piece so that it does not run on into the next one.
std::vector<Interval> piece_intervals(const Layout &l, std::string_view edge, double offset_mm) {
    std::vector<std::string> piece = piece_edges(l, edge);
    bool gapped = std::any_of(l.gaps.begin(), l.gaps.end(), [&](const Gap &g) {
        return std::find(piece.begin(), piece.end(), g.edge) != piece.end();
    });
    if (gapped)
        return gap_bounded_intervals(l, edge, offset_mm, piece);
    std::vector<Interval> out;
    for (const std::string &id : piece) {
        const Edge *e = edge_by_id(l, id);
        out.push_back({id, 0, e ? e->length_mm : 0.0});
    }
    return out;
}

// Cutting 40 to 60 out of 0 to 100 leaves 0 to 40 and 60 to 100. A cut at 150 to 200 leaves 0 to
// 100 below, while the part above would run from 150 to 100; its negative length fails the test,
// as does any remainder no longer than kEps.
std::vector<Range> cut_ranges(const std::vector<Range> &ranges, Range cut) {
    std::vector<Range> out;
    for (const auto &[lo, hi] : ranges) {
        Range below{lo, std::fmin(hi, cut.first)}, above{std::fmax(lo, cut.second), hi};
        for (const Range &r : {below, above})
            if (r.second - r.first > kEps)
                out.push_back(r);
    }
    return out;
}

// Compares ends only, so an overlap without a common end does not count. On one edge, 0 to 40 and
// 40 to 100 join at 40 unless a gap lies there. On different edges, both ends must lie at the same
// node with no gap at either. The same-edge test looks for a gap at the end of `i` alone, so the
// order of the arguments can matter within kEps of a gap.
bool intervals_joined(const EdgeTable &edges, const GapTable &gaps, const Interval &i,
                      const Interval &j) {
    const double iv[2] = {i.from_mm, i.to_mm}, jv[2] = {j.from_mm, j.to_mm};
    for (double a : iv)
        for (double b : jv) {
            if (i.edge == j.edge) {
                if (!(std::abs(a - b) <= kEps))
                    continue;
                if (!gap_near(gaps, i.edge, a))
                    return true;
                continue;
            }
            auto na = node_of(edges, i.edge, a), nb = node_of(edges, j.edge, b);
            if (!na || !nb || *na != *nb)
                continue;
            if (!gap_near(gaps, i.edge, a) && !gap_near(gaps, j.edge, b))
                return true;
        }
    return false;
}

bool section_touches(const Layout &l, std::string_view section,
                     const std::vector<Interval> &intervals) {
    const Section *s = section_by_id(l, section);
    if (!s)
        return false;
    const EdgeTable edges = edge_table(l);
    const GapTable gaps = gaps_by_edge(l);
    for (const Interval &a : s->intervals)
        for (const Interval &b : intervals)
            if (intervals_joined(edges, gaps, a, b))
                return true;
    return false;
}

bool piece_touches_section(const Layout &l, std::string_view section, std::string_view edge,
                           double offset_mm) {
    return section_touches(l, section, piece_intervals(l, edge, offset_mm));
}

// A section already at the spot is returned as it is. A new one is traced between gaps with
// `by_pieces` unset, so `refresh_piece_sections` will trace it again later.
std::string section_at_or_new(Layout &l, std::string_view edge, double offset_mm) {
    if (const Section *s = section_at(l, edge, offset_mm))
        return s->id;
    Section s = new_section(l, gap_bounded_intervals(l, edge, offset_mm), false);
    l.sections.push_back(s);
    return s.id;
}

// Blocks refer to sections by id, so the id must go from them too. `new_id` hands out freed
// numbers again, and a later section would otherwise turn up in blocks that never named it.
void remove_section(Layout &l, std::string_view id) {
    std::erase_if(l.sections, [&](const Section &s) { return s.id == id; });
    for (Block &b : l.blocks)
        std::erase_if(b.sections, [&](const std::string &s) { return s == id; });
}

// Puts the piece at the offset into `section`, or into a new section if none is given or the given
// one neither holds nor touches the piece. Returns the id of the section that was changed or made,
// or an empty string if that section did not remain.
std::string assign_piece_to_section(Layout &l, const std::optional<std::string> &section,
                                    std::string_view edge, double offset_mm) {
    const std::vector<Interval> piece = piece_intervals(l, edge, offset_mm);
    bool in_s = false, touches = false;
    if (section) {
        if (const Section *s = section_by_id(l, *section)) {
            // The overlap must be longer than kEps: for 0 to 40 against 40 to 100 the test asks
            // whether 40 is less than 40 - kEps, so a shared end alone is not enough.
            for (const Interval &si : s->intervals)
                for (const Interval &p : piece)
                    if (p.edge == si.edge &&
                        std::max(p.from_mm, lower(si)) < std::min(p.to_mm, upper(si)) - kEps)
                        in_s = true;
        }
        touches = section_touches(l, *section, piece);
    }
    // Both answers must be known before the cutting below, which takes the piece out of the
    // section and so changes the ends they are based on.
    const bool target = section && (in_s || touches);

    // The piece is cut out of every section, the target included, so that none of its stretches
    // ends up in two. `rs` starts as the whole interval and is cut once for each stretch of the
    // piece on the same edge.
    for (Section &s : l.sections) {
        std::vector<Interval> kept;
        for (const Interval &iv : s.intervals) {
            std::vector<Range> rs{{lower(iv), upper(iv)}};
            for (const Interval &p : piece)
                if (p.edge == iv.edge)
                    rs = cut_ranges(rs, {lower(p), upper(p)});
            for (const Range &r : rs)
                kept.push_back({iv.edge, r.first, r.second});
        }
        s.intervals = std::move(kept);
    }

    std::string result;
    // The section already held some of the piece, and the cutting has just removed it. Nothing is
    // put back, so a second call with the same arguments undoes the one that added the piece.
    if (target && in_s) {
        result = *section;
    } else if (target) {
        for (Section &s : l.sections)
            if (s.id == *section) {
                s.intervals.insert(s.intervals.end(), piece.begin(), piece.end());
                s.by_pieces = true;
                break;
            }
        result = *section;
    } else {
        // The id is chosen while emptied sections are still in the list. It therefore differs from
        // the ids removed below, and `remove_section` cannot hit the new section by way of an old
        // id.
        Section s = new_section(l, piece, true);
        result = s.id;
        l.sections.push_back(std::move(s));
    }

    std::vector<std::string> empty;
    // The ids are copied out first, because `remove_section` changes the list being walked here
    // and takes the id as a view.
    for (const Section &s : l.sections)
        if (s.intervals.empty())
            empty.push_back(s.id);
    for (const std::string &id : empty)
        remove_section(l, id);
    // The lookup fails if the section held nothing but this piece and was removed as empty.
    return section_by_id(l, result) ? result : std::string();
}

// Traces each section without `by_pieces` again from the middle of its first interval, then splits
// the others. If a section is one interval from 0 to 100 and a gap is added at 30, the middle is
// 50, so it keeps the side from 30 to 100.
void refresh_piece_sections(Layout &l) {
    std::vector<std::pair<std::size_t, std::pair<std::string, double>>> todo;
    for (std::size_t i = 0; i < l.sections.size(); ++i) {
        const Section &s = l.sections[i];
        if (!s.by_pieces && !s.intervals.empty())
            todo.push_back({i,
                            {s.intervals.front().edge,
                             (s.intervals.front().from_mm + s.intervals.front().to_mm) / 2}});
    }
    for (const auto &[i, at] : todo) {
        auto ivs = gap_bounded_intervals(l, at.first, at.second);
        l.sections[i].intervals = std::move(ivs);
    }
    split_sections_at_gaps(l);
}

namespace {

// Whether a gap lies within kEps of v; the offsets are sorted and unique.
bool gap_within(const std::vector<double> *offs, double v) {
    if (!offs)
        return false;
    // g − v never decreases along the sorted offsets: those within reach
    // stand together, after those below it.
    auto it = std::partition_point(offs->begin(), offs->end(),
                                   [v](double g) { return g - v < -kEps; });
    return it != offs->end() && std::abs(*it - v) <= kEps;
}

// Disjoint sets of piece numbers. `join` hangs the higher root below the lower, so the root is the
// lowest number of its set: after join(3, 5) and join(1, 5), find(5) gives 1.
// `split_sections_at_gaps` relies on this for the order of its groups.
struct Joins {
    std::vector<std::size_t> parent;
    explicit Joins(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    std::size_t find(std::size_t x) {
        while (parent[x] != x) {
            // Halves the path on the way up, which shortens later searches without changing any
            // root.
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void join(std::size_t a, std::size_t b) {
        a = find(a), b = find(b);
        if (a != b)
            parent[std::max(a, b)] = std::min(a, b);
    }
};

// Joins the pieces that `intervals_joined` joins, pair by pair, without
// trying every pair: a section from a file may hold any number of
// intervals. Ends on one edge join by value (the end of the lower piece
// must have no gap within reach); ends on different edges join at a node
// when neither has a gap there.
void join_pieces(const EdgeTable &edges, const GapTable &gaps, const std::vector<Interval> &pieces,
                 Joins &joins) {
    struct EndAt {
        double v;
        std::size_t piece;
        bool gap;
    };
    std::map<std::string_view, std::vector<EndAt>> by_edge;
    std::map<std::string_view, std::vector<std::pair<std::string_view, std::size_t>>> at_node;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Interval &iv = pieces[i];
        auto g = gaps.find(iv.edge);
        const std::vector<double> *offs = g == gaps.end() ? nullptr : &g->second;
        for (double v : {iv.from_mm, iv.to_mm}) {
            bool gap = gap_within(offs, v);
            // NaN would break the order that the sort below needs. Leaving out infinite ends loses
            // no join, since their difference never passes the kEps test.
            if (std::isfinite(v))
                by_edge[iv.edge].push_back({v, i, gap});
            if (auto n = node_of(edges, iv.edge, v); n && !gap)
                at_node[*n].emplace_back(iv.edge, i);
        }
    }
    for (const auto &node : at_node) {
        const auto &here = node.second;
        // Two ends on the same edge do not join through a node directly. Once a second edge has an
        // end there, each end joins one on the other edge, so all of them form one set and can be
        // joined to the first.
        bool edges_differ = std::any_of(here.begin(), here.end(),
                                        [&](const auto &e) { return e.first != here[0].first; });
        if (edges_differ)
            for (const auto &e : here)
                joins.join(here[0].second, e.second);
    }
    for (auto &edge : by_edge) {
        std::vector<EndAt> &ends = edge.second;
        std::sort(ends.begin(), ends.end(),
                  [](const EndAt &a, const EndAt &b) { return a.v < b.v; });
        // Ends of equal value have the same gap test.
        struct Group {
            double v;
            bool gap;
            std::size_t first, last; // range in `ends`
            std::size_t lowest, highest; // piece numbers
        };
        std::vector<Group> groups;
        for (std::size_t k = 0; k < ends.size(); ++k) {
            if (groups.empty() || ends[k].v != groups.back().v)
                groups.push_back({ends[k].v, ends[k].gap, k, k, ends[k].piece, ends[k].piece});
            Group &g = groups.back();
            g.last = k;
            g.lowest = std::min(g.lowest, ends[k].piece);
            g.highest = std::max(g.highest, ends[k].piece);
        }
        std::vector<const Group *> open; // without a gap, by value
        for (const Group &g : groups) {
            if (g.gap)
                continue;
            for (std::size_t k = g.first; k <= g.last; ++k)
                joins.join(ends[g.first].piece, ends[k].piece);
            // Open values within reach of each other chain up.
            if (!open.empty() && std::abs(open.back()->v - g.v) <= kEps)
                joins.join(ends[open.back()->first].piece, ends[g.first].piece);
            open.push_back(&g);
        }
        // `intervals_joined` looks for the gap at the end of its first, lower-numbered piece only.
        // With a gap at 40, an end at 40.0000005 is within reach of it and one at 40.0000012 is
        // not, yet the two are within kEps of each other: they join if the second belongs to the
        // lower piece.
        for (const Group &q : groups) {
            if (!q.gap)
                continue;
            // An end with a gap joins the open ends within reach that
            // belong to a lower piece.
            auto w0 = std::partition_point(open.begin(), open.end(),
                                           [&](const Group *g) { return g->v - q.v < -kEps; });
            // Stands in for trying all pairs. The highest piece of `q` is joined to each open
            // group it may join. Any other piece then needs one join, to the group with the lowest
            // piece, because every group it could join is already linked to that one through the
            // highest piece.
            const Group *best = nullptr;
            for (auto it = w0; it != open.end() && std::abs((*it)->v - q.v) <= kEps; ++it) {
                const Group *g = *it;
                if (g->lowest < q.highest)
                    joins.join(q.highest, ends[g->first].piece);
                if (!best || g->lowest < best->lowest)
                    best = g;
            }
            if (!best)
                continue;
            for (std::size_t k = q.first; k <= q.last; ++k)
                if (best->lowest < ends[k].piece)
                    joins.join(ends[k].piece, best->lowest);
        }
    }
}

} // namespace

// Splits each section with `by_pieces` where gaps part it and returns the number of sections
// added. An interval from 0 to 100 with a gap at 40 becomes 0 to 40, which stays, and 40 to 100,
// which moves to a new section unless other pieces of the section link the two.
std::size_t split_sections_at_gaps(Layout &l) {
    const GapTable gaps = gaps_by_edge(l);
    const EdgeTable edges = edge_table(l);
    const std::size_t n_sections = l.sections.size();
    // New sections wait here until the loop is done, since appending to `l.sections` earlier could
    // invalidate the reference `s`.
    std::vector<std::vector<Interval>> waiting;
    for (std::size_t si = 0; si < n_sections; ++si) {
        Section &s = l.sections[si];
        if (!s.by_pieces)
            continue;
        std::vector<Interval> pieces;
        for (const Interval &iv : s.intervals) {
            double lo = lower(iv), hi = upper(iv);
            double prev = lo;
            if (auto it = gaps.find(iv.edge); it != gaps.end()) {
                // The gaps strictly inside, from the sorted offsets.
                const std::vector<double> &offs = it->second;
                auto from = std::partition_point(offs.begin(), offs.end(),
                                                 [&](double g) { return !(lo + kEps < g); });
                for (auto g = from; g != offs.end() && *g < hi - kEps; ++g) {
                    pieces.push_back({iv.edge, prev, *g});
                    prev = *g;
                }
            }
            pieces.push_back({iv.edge, prev, hi});
        }
        if (pieces.size() <= 1)
            continue;
        Joins joins(pieces.size());
        join_pieces(edges, gaps, pieces, joins);
        // The group of piece 0 comes first and stays in the section, which keeps its id and its
        // place in blocks. The other groups become new sections that no block is given here.
        std::map<std::size_t, std::vector<Interval>> groups; // by lowest piece number
        for (std::size_t i = 0; i < pieces.size(); ++i)
            groups[joins.find(i)].push_back(pieces[i]);
        auto it = groups.begin();
        s.intervals = std::move(it->second);
        for (++it; it != groups.end(); ++it)
            waiting.push_back(std::move(it->second));
    }
    // "s<n>" with the smallest n unused at that moment, as `new_section`
    // gives, but without a scan of every section per new one: ids are only
    // added, so the smallest unused number never goes down.
    std::unordered_set<std::string> used;
    for (const Section &s : l.sections)
        used.insert(s.id);
    std::size_t n = 1;
    for (auto &ivs : waiting) {
        std::string id;
        for (;; ++n) {
            id = fmt::format("s{}", n);
            if (!used.contains(id))
                break;
        }
        used.insert(id);
        Section s;
        s.id = std::move(id);
        s.intervals = std::move(ivs);
        s.by_pieces = true;
        l.sections.push_back(std::move(s));
    }
    return waiting.size();
}

} // namespace cv
