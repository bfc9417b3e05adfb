/*
 * Turns track runs into height profiles, fits slopes to them and writes heights and slopes back to
 * the layout. An edit builds a Lookup, has profile_of read points and blends, changes heights on
 * that profile, fits slopes and hands both to apply_with. A blend is a level stretch around
 * turnouts; its one height stands for that of every point in it. A Lookup holds positions in the
 * layout's vectors, so nodes, edges and turnouts must keep their ids and places while it is in
 * use.
 */
#include "cv/layout/terrain/grade.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "cv/layout/id_map.hpp"
#include "cv/layout/index.hpp"

namespace cv::grade {

namespace {
// A point that rounding puts just outside the end of a blend still belongs to it.
constexpr double kBlendSlackMm = 1e-6;
constexpr double kShortestStretchMm = 1e-6;
} // namespace

// Builds points from lists the caller already has. Entries beyond the shorter of `nodes` and
// `distances` are ignored, the first lock of a node and the first blend around a distance count,
// and a node unknown to the layout leaves the point's height at its default.
std::vector<RunPoint> profile_points(const Layout &l, const std::vector<std::string> &nodes,
                                     const std::vector<double> &distances,
                                     const std::vector<BlendSpan> &blends) {
    std::size_t n = std::min(nodes.size(), distances.size());
    std::vector<RunPoint> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string &id = nodes[i];
        double d = distances[i];
        RunPoint p;
        auto lock = std::find_if(l.height_locks.begin(), l.height_locks.end(),
                                 [&](const HeightLock &h) { return h.node == id; });
        if (lock != l.height_locks.end()) {
            p.tangent = lock->tangent;
            p.locked = lock->locked;
        }
        for (std::size_t b = 0; b < blends.size(); ++b) {
            // A NaN distance fails both comparisons and lies in no blend.
            if (blends[b].start_mm - kBlendSlackMm <= d && d <= blends[b].end_mm + kBlendSlackMm) {
                p.blend = b;
                break;
            }
        }
        p.node = id;
        p.distance_mm = d;
        if (const Node *node = node_by_id(l, id))
            p.z_mm = node->pos.z;
        out.push_back(std::move(p));
    }
    return out;
}

// Works list by list: removals[i] is cut out of stretches[i], and lists without a partner are
// dropped. The removals of one list are applied one after another, each to what the one before
// left over.
std::vector<std::vector<Stretch>>
subtract_stretches(const std::vector<std::vector<Stretch>> &stretches,
                   const std::vector<std::vector<Stretch>> &removals) {
    std::size_t n = std::min(stretches.size(), removals.size());
    std::vector<std::vector<Stretch>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<Stretch> cur = stretches[i];
        for (const auto &[a, b] : removals[i]) {
            std::vector<Stretch> next;
            next.reserve(cur.size() + 1);
            for (const auto &[s, e] : cur) {
                // Each stretch leaves what lies before and after the removal: {0, 100} without
                // {40, 60} gives {0, 40} and {60, 100}. A removal beside the stretch, such as {20,
                // 30} for {0, 10}, leaves {0, 10} and a negative remainder {30, 10}, which the
                // length test drops.
                Stretch before{s, std::min(e, a)};
                Stretch after{std::max(s, b), e};
                if (before.second - before.first > kShortestStretchMm)
                    next.push_back(before);
                if (after.second - after.first > kShortestStretchMm)
                    next.push_back(after);
            }
            cur = std::move(next);
        }
        if (cur.size() > 1)
            std::stable_sort(cur.begin(), cur.end(), [](const Stretch &x, const Stretch &y) {
                // Total order: -0 before +0, NaN kept apart from the numbers.
                return std::strong_order(x.first, y.first) < 0;
            });
        out.push_back(std::move(cur));
    }
    return out;
}

} // namespace cv::grade

namespace cv::grade {

namespace {

// refit_layout leaves a run alone when its heights differ by less than this.
constexpr double kLevelRunMm = 1e-6;

// First-match positions of the records a profile reads, built once per call
// so that walking many runs stays linear in the layout.
struct Lookup {
private:
    // Must stay declared before the references below: members are set up in the order of
    // declaration, and filling these maps is part of binding `nodes` and `edges`.
    IdMap own_nodes_, own_edges_; // when the caller keeps none
public:
    const IdMap &nodes, &edges;
    IdMap locks, turnouts;

    explicit Lookup(const Layout &l) : Lookup(l, nullptr, nullptr) {}
    // With the caller's first node and first edge of every id, where given.
    Lookup(const Layout &l, const IdMap *first_node, const IdMap *first_edge)
        : nodes(first_node ? *first_node : fill(own_nodes_, l.nodes)),
          edges(first_edge ? *first_edge : fill(own_edges_, l.edges)) {
        // Locks are keyed by the node they hold rather than by an id of their own, so they cannot
        // go through fill(). The first lock of a node wins here too.
        locks.reserve(l.height_locks.size());
        for (std::size_t i = 0; i < l.height_locks.size(); ++i)
            if (!locks.contains(l.height_locks[i].node))
                locks.insert_or_assign(l.height_locks[i].node, i);
        fill(turnouts, l.turnouts);
    }
    // A copy's references would still point into the maps of the Lookup it was made from.
    Lookup(const Lookup &) = delete;
    Lookup &operator=(const Lookup &) = delete;
    // Keeps the first position of an id that occurs twice. The map is returned so that the call
    // can stand in a member initialiser.
    template <class T> static IdMap &fill(IdMap &m, const std::vector<T> &v) {
        m.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            if (!m.contains(v[i].id))
                m.insert_or_assign(v[i].id, i);
        return m;
    }

    // The pieces that turnouts hold level, found when first asked for and
    // then shared by every run.
    struct TurnoutPieces {
        // Per piece, the ids of its edges in layout order: `piece_edges` of
        // a turnout's first leg.
        std::vector<std::vector<std::string_view>> members;
        std::vector<std::optional<std::size_t>> of_turnout; // none without a leg edge
        // Edge id to (piece, first position of the id in it).
        std::unordered_map<std::string_view, std::vector<std::pair<std::size_t, std::size_t>>> by_edge;
        // Node id to the pieces with an edge (the first of its id) ending there.
        std::unordered_map<std::string_view, std::vector<std::size_t>> by_node;
        // Per piece, the turnouts it holds, and per node the turnouts that
        // stand there: what a run can meet, so that a run looks at those
        // turnouts alone.
        std::vector<std::vector<std::size_t>> turnouts_of;
        std::unordered_map<std::string_view, std::vector<std::size_t>> turnouts_at;
        // Per piece, its turnouts without a grade allowance, which are held level.
        std::vector<std::vector<std::size_t>> level_of;
    };
    const TurnoutPieces &turnout_pieces(const Layout &l) const;

private:
    // Filled through a const Lookup on first use and never rebuilt, so a Lookup must be asked with
    // the same layout throughout. It holds views of the layout's id strings, which therefore have
    // to stay in place as long as the Lookup does.
    mutable std::optional<TurnoutPieces> pieces_;
};

// Numbers the pieces in the order in which turnouts first name them, gathers their edges in one
// pass over the layout, and then builds the indexes from edge, node and piece. Callers get a
// reference into this Lookup, not a copy.
const Lookup::TurnoutPieces &Lookup::turnout_pieces(const Layout &l) const {
    if (pieces_)
        return *pieces_;
    TurnoutPieces tp;
    tp.of_turnout.resize(l.turnouts.size());
    // A flex leg is a piece of its own; other legs share the piece of their
    // edge's plan and number.
    struct KeyHash {
        std::size_t operator()(const std::pair<std::string_view, std::size_t> &k) const {
            return std::hash<std::string_view>()(k.first) * 1000003u ^ std::hash<std::size_t>()(k.second);
        }
    };
    std::unordered_map<std::pair<std::string_view, std::size_t>, std::size_t, KeyHash> placed;
    placed.reserve(l.turnouts.size());
    for (std::size_t t = 0; t < l.turnouts.size(); ++t) {
        // A turnout without legs, or whose first leg names an unknown edge, gets no piece. It is
        // still entered under its node further down, so a run that ends there can meet it.
        if (l.turnouts[t].legs.empty())
            continue;
        const std::string &id = l.turnouts[t].legs[0].end.edge;
        auto e = edges.find(id);
        if (!e)
            continue;
        const Edge &edge = l.edges[*e];
        if (edge.is_flex()) {
            // Each turnout on a flex edge opens a new piece, even if another turnout names the
            // same edge. This is one reason why an edge can belong to several pieces.
            tp.of_turnout[t] = tp.members.size();
            tp.members.push_back({id});
            continue;
        }
        // The next free number is offered with the key and taken only if the key is new. Turnouts
        // whose first edges come from the same plan and index, say ("A", 3), thus get one piece
        // between them.
        auto [it, fresh] = placed.try_emplace({edge.source.plan, edge.source.index}, tp.members.size());
        // The empty entry claims the number at once, so that a flex piece following it gets the
        // next one; the pass over the edges fills it in.
        if (fresh)
            tp.members.emplace_back();
        tp.of_turnout[t] = it->second;
    }
    if (!placed.empty())
        for (const Edge &o : l.edges) {
            if (o.is_flex())
                continue;
            auto it = placed.find({o.source.plan, o.source.index});
            if (it != placed.end())
                tp.members[it->second].push_back(o.id);
        }
    for (std::size_t g = 0; g < tp.members.size(); ++g)
        for (std::size_t k = 0; k < tp.members[g].size(); ++k) {
            std::string_view id = tp.members[g][k];
            auto &at = tp.by_edge[id];
            // Pieces are visited in ascending order, so looking at the last entry is enough to
            // tell whether this piece already has the id. An id that occurs twice in a piece keeps
            // its first position.
            if (at.empty() || at.back().first != g)
                at.emplace_back(g, k);
            if (auto e = edges.find(id)) {
                // A node between two edges of one piece receives the piece more than once;
                // pieces_ending_at removes the repeats.
                tp.by_node[l.edges[*e].a].push_back(g);
                tp.by_node[l.edges[*e].b].push_back(g);
            }
        }
    tp.turnouts_of.resize(tp.members.size());
    tp.level_of.resize(tp.members.size());
    for (std::size_t t = 0; t < l.turnouts.size(); ++t) {
        if (tp.of_turnout[t]) {
            // Turnouts are visited in ascending order, so these lists are sorted and their front
            // is the first turnout in the layout. lean_blends_of relies on that.
            tp.turnouts_of[*tp.of_turnout[t]].push_back(t);
            if (!l.turnouts[t].grade_allowance_pct)
                tp.level_of[*tp.of_turnout[t]].push_back(t);
        }
        tp.turnouts_at[l.turnouts[t].node].push_back(t);
    }
    pieces_ = std::move(tp);
    return *pieces_;
}

double node_z(const Layout &l, const Lookup &ix, const std::string &id) {
    auto n = ix.nodes.find(id);
    return n ? l.nodes[*n].pos.z : 0.0;
}

// Orders NaN as well, where a plain < would break the rules that the sorts rely on.
bool total_less(double a, double b) {
    return std::strong_order(a, b) < 0;
}

// The stretch of a piece on a run, and the first of its edges there (whose
// height a blend takes).
struct OnRun {
    double lo = 0, hi = 0;
    std::size_t first = 0;
};

// The pieces on a run with their stretches. A run meets few pieces: they
// are kept in a list, looked through.
class PiecesOnRun {
public:
    // Step i runs from distance i to distance i + 1, so a step without both distances is left out.
    // A piece that the run leaves and enters again gets one stretch across the gap: steps at 0 to
    // 50 and 80 to 120 give 0 to 120.
    PiecesOnRun(const Lookup::TurnoutPieces &tp, const TrackRun &run) {
        const std::vector<double> &dist = run.along_mm;
        for (std::size_t i = 0; i < run.steps.size() && i + 1 < dist.size(); ++i) {
            auto it = tp.by_edge.find(run.steps[i].edge);
            if (it == tp.by_edge.end())
                continue;
            for (auto [g, k] : it->second) {
                auto o = find(g);
                if (o == on_.end()) {
                    on_.emplace_back(g, OnRun{dist[i], dist[i + 1], k});
                } else {
                    o->second.lo = std::min(o->second.lo, dist[i]);
                    o->second.hi = std::max(o->second.hi, dist[i + 1]);
                    // The lowest position in the piece, not the first edge met on the way, so the
                    // height taken does not depend on the direction of the run.
                    o->second.first = std::min(o->second.first, k);
                }
            }
        }
    }
    using List = std::vector<std::pair<std::size_t, OnRun>>;
    List::const_iterator find(std::size_t g) const {
        return std::find_if(on_.begin(), on_.end(), [g](const auto &o) { return o.first == g; });
    }
    List::const_iterator end() const { return on_.end(); }
    const List &list() const { return on_; }

private:
    List::iterator find(std::size_t g) {
        return std::find_if(on_.begin(), on_.end(), [g](const auto &o) { return o.first == g; });
    }
    List on_;
};

// The pieces with an edge ending at a node, ascending.
std::vector<std::size_t> pieces_ending_at(const Lookup::TurnoutPieces &tp, const std::string &node) {
    std::vector<std::size_t> out;
    if (auto it = tp.by_node.find(node); it != tp.by_node.end()) {
        out = it->second;
        // Ascending order lets the callers use a binary search.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

// Finds the level stretches of a run: collects the turnouts it can meet, gives each one without a
// grade allowance a stretch of its own, sorts these by start and joins those that overlap or
// touch. `b` is the length of level track added on either side of a piece.
std::vector<TurnoutBlend> blends_of(const Layout &l, const Lookup &ix, const TrackRun &run,
                                    double b) {
    const std::vector<double> &dist = run.along_mm;
    double len = dist.empty() ? 0.0 : dist.back();
    const Lookup::TurnoutPieces &tp = ix.turnout_pieces(l);
    const PiecesOnRun on(tp, run);
    // The pieces with an edge ending at the run's first and last node.
    std::vector<std::size_t> at_front, at_back;
    if (!run.nodes.empty()) {
        at_front = pieces_ending_at(tp, run.nodes.front());
        at_back = pieces_ending_at(tp, run.nodes.back());
    }
    // The turnouts the run can meet, in layout order: those of the pieces on
    // it or at its ends, and those standing at its end nodes.
    std::vector<std::size_t> meets;
    auto of_piece = [&](std::size_t g) {
        meets.insert(meets.end(), tp.turnouts_of[g].begin(), tp.turnouts_of[g].end());
    };
    for (const auto &[g, o] : on.list())
        of_piece(g);
    for (const std::size_t g : at_front)
        of_piece(g);
    for (const std::size_t g : at_back)
        of_piece(g);
    if (!run.nodes.empty())
        for (const std::string *node : {&run.nodes.front(), &run.nodes.back()})
            if (auto it = tp.turnouts_at.find(*node); it != tp.turnouts_at.end())
                meets.insert(meets.end(), it->second.begin(), it->second.end());
    // A turnout can be collected through its piece and through its node; without this it would get
    // the same stretch more than once and be listed twice in the joined blend.
    std::sort(meets.begin(), meets.end());
    meets.erase(std::unique(meets.begin(), meets.end()), meets.end());
    std::vector<TurnoutBlend> out;
    for (const std::size_t ti : meets) {
        const Turnout &t = l.turnouts[ti];
        // A turnout with an allowance may lie on a grade and asks for no level stretch.
        if (t.grade_allowance_pct)
            continue;
        const std::optional<std::size_t> g = tp.of_turnout[ti];
        auto touches = [&](const std::string &node, const std::vector<std::size_t> &pieces) {
            return node == t.node || (g && std::binary_search(pieces.begin(), pieces.end(), *g));
        };
        auto o = g ? on.find(*g) : on.end();
        TurnoutBlend blend;
        blend.turnouts = {t.id};
        // The order of the cases matters: a piece on the run takes its own stretch, and only
        // otherwise is the first node tried, then the last. A turnout that touches both ends
        // counts at the first.
        if (o != on.end()) {
            // Kept within the run: a piece from 100 to 180 with b = 50 on a run of 200 is level
            // from 50 to 200.
            blend.start_mm = std::max(o->second.lo - b, 0.0);
            blend.end_mm = std::min(o->second.hi + b, len);
            auto e = ix.edges.find(tp.members[*g][o->second.first]);
            blend.z = e ? l.edges[*e].height_a : 0.0;
        } else if (!run.nodes.empty() && touches(run.nodes.front(), at_front)) {
            blend.start_mm = 0;
            blend.end_mm = std::min(b, len);
            blend.z = node_z(l, ix, run.nodes.front());
        } else if (!run.nodes.empty() && touches(run.nodes.back(), at_back)) {
            blend.start_mm = std::max(len - b, 0.0);
            blend.end_mm = len;
            blend.z = node_z(l, ix, run.nodes.back());
        } else {
            continue;
        }
        out.push_back(std::move(blend));
    }
    // Joining looks only at the blend before, so the starts must ascend. Stretches with the same
    // start stay in layout order, which decides whose height is kept.
    std::stable_sort(out.begin(), out.end(), [](const TurnoutBlend &x, const TurnoutBlend &y) {
        return total_less(x.start_mm, y.start_mm);
    });
    std::vector<TurnoutBlend> merged;
    for (TurnoutBlend &bl : out) {
        // The joined stretch keeps the height of its first blend: 0 to 60 at height 10 and 50 to
        // 120 at height 12 become 0 to 120 at height 10. Where one of the two ends is NaN, the
        // other is used.
        if (!merged.empty() && merged.back().end_mm >= bl.start_mm) {
            TurnoutBlend &last = merged.back();
            if (!std::isnan(bl.end_mm))
                last.end_mm =
                    std::isnan(last.end_mm) ? bl.end_mm : std::max(last.end_mm, bl.end_mm);
            last.turnouts.insert(last.turnouts.end(), bl.turnouts.begin(), bl.turnouts.end());
        } else {
            merged.push_back(std::move(bl));
        }
    }
    return merged;
}

// The blends of `blends_of` as far as their stretches and heights go, in
// time that does not grow with the turnouts a piece holds. All the level
// turnouts of one piece on the run give one blend; all those that reach the
// run only at its first node give one, and those at its last node another.
// Of the turnouts giving one blend the first in layout order stands for
// them, where `blends_of` would sort it before the others, so the merged
// stretches and their heights come out as there; the turnout lists are
// left empty.
std::vector<TurnoutBlend> lean_blends_of(const Layout &l, const Lookup &ix, const TrackRun &run, double b) {
    const std::vector<double> &dist = run.along_mm;
    double len = dist.empty() ? 0.0 : dist.back();
    const Lookup::TurnoutPieces &tp = ix.turnout_pieces(l);
    const PiecesOnRun on(tp, run);
    struct Candidate {
        TurnoutBlend blend;
        std::size_t turnout = 0; // the first turnout giving it
    };
    std::vector<Candidate> found;
    // A piece on the run comes first here as well; off_run and the tests below keep its turnouts
    // out of the candidates at the ends.
    for (const auto &[g, o] : on.list()) {
        if (tp.level_of[g].empty())
            continue;
        TurnoutBlend blend;
        blend.start_mm = std::max(o.lo - b, 0.0);
        blend.end_mm = std::min(o.hi + b, len);
        auto e = ix.edges.find(tp.members[g][o.first]);
        blend.z = e ? l.edges[*e].height_a : 0.0;
        found.push_back({std::move(blend), tp.level_of[g].front()});
    }
    if (!run.nodes.empty()) {
        const std::string &front = run.nodes.front(), &back = run.nodes.back();
        const std::vector<std::size_t> at_front = pieces_ending_at(tp, front), at_back = pieces_ending_at(tp, back);
        auto in = [](const std::vector<std::size_t> &v, std::size_t g) {
            return std::binary_search(v.begin(), v.end(), g);
        };
        auto off_run = [&](std::size_t t) {
            const std::optional<std::size_t> g = tp.of_turnout[t];
            return !g || on.find(*g) == on.end();
        };
        constexpr std::size_t none = static_cast<std::size_t>(-1);
        // The largest value stands for no turnout found, so that std::min can be used without a
        // special case.
        std::size_t first_front = none, first_back = none;
        auto standing = [&](const std::string &node) -> const std::vector<std::size_t> * {
            auto it = tp.turnouts_at.find(node);
            return it == tp.turnouts_at.end() ? nullptr : &it->second;
        };
        // At the first node: every level turnout of a piece ending there, and
        // those standing there.
        for (const std::size_t g : at_front)
            if (!tp.level_of[g].empty() && on.find(g) == on.end())
                first_front = std::min(first_front, tp.level_of[g].front());
        if (const auto *here = standing(front))
            for (const std::size_t t : *here)
                if (!l.turnouts[t].grade_allowance_pct && off_run(t))
                    first_front = std::min(first_front, t);
        // At the last node, those the first node does not take.
        for (const std::size_t g : at_back)
            if (on.find(g) == on.end() && !in(at_front, g))
                for (const std::size_t t : tp.level_of[g])
                    if (l.turnouts[t].node != front) {
                        first_back = std::min(first_back, t);
                        // The list is ascending, so the first turnout that passes is also the
                        // smallest.
                        break;
                    }
        if (const auto *here = standing(back))
            for (const std::size_t t : *here) {
                const std::optional<std::size_t> g = tp.of_turnout[t];
                if (!l.turnouts[t].grade_allowance_pct && off_run(t) && l.turnouts[t].node != front &&
                    !(g && in(at_front, *g)))
                    first_back = std::min(first_back, t);
            }
        if (first_front != none) {
            TurnoutBlend blend;
            blend.start_mm = 0;
            blend.end_mm = std::min(b, len);
            blend.z = node_z(l, ix, front);
            found.push_back({std::move(blend), first_front});
        }
        if (first_back != none) {
            TurnoutBlend blend;
            blend.start_mm = std::max(len - b, 0.0);
            blend.end_mm = len;
            blend.z = node_z(l, ix, back);
            found.push_back({std::move(blend), first_back});
        }
    }
    // Two sorts rebuild the order that blends_of gets from its ascending list: first by turnout,
    // then by start with equal starts left as they are. The height of a joined stretch depends on
    // it.
    std::sort(found.begin(), found.end(),
              [](const Candidate &x, const Candidate &y) { return x.turnout < y.turnout; });
    std::stable_sort(found.begin(), found.end(), [](const Candidate &x, const Candidate &y) {
        return total_less(x.blend.start_mm, y.blend.start_mm);
    });
    std::vector<TurnoutBlend> merged;
    for (Candidate &c : found) {
        TurnoutBlend &bl = c.blend;
        if (!merged.empty() && merged.back().end_mm >= bl.start_mm) {
            TurnoutBlend &last = merged.back();
            if (!std::isnan(bl.end_mm))
                last.end_mm = std::isnan(last.end_mm) ? bl.end_mm : std::max(last.end_mm, bl.end_mm);
        } else {
            merged.push_back(std::move(bl));
        }
    }
    return merged;
}

// `full` lists the turnouts of each blend, which writing back needs; `lean` gives stretches and
// heights only, for reading.
enum class Blends { none, full, lean };

// Reads one run into a profile. The blends come first because each point looks up the blend it
// lies in. A point's own height stays the stored node height even inside a blend; effective_z
// picks between the two.
RunProfile profile_of(const Layout &l, const Lookup &ix, const TrackRun &run, Blends with_blends) {
    RunProfile p;
    if (with_blends == Blends::full)
        p.blends = blends_of(l, ix, run, blend_length_mm(l));
    else if (with_blends == Blends::lean)
        p.blends = lean_blends_of(l, ix, run, blend_length_mm(l));
    std::size_t n = std::min(run.nodes.size(), run.along_mm.size());
    p.points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        RunPoint pt;
        pt.node = run.nodes[i];
        pt.distance_mm = run.along_mm[i];
        pt.z_mm = node_z(l, ix, pt.node);
        if (auto k = ix.locks.find(pt.node)) {
            pt.locked = l.height_locks[*k].locked;
            pt.tangent = l.height_locks[*k].tangent;
        }
        for (std::size_t b = 0; b < p.blends.size(); ++b) {
            const TurnoutBlend &bl = p.blends[b];
            if (bl.start_mm - kBlendSlackMm <= pt.distance_mm &&
                pt.distance_mm <= bl.end_mm + kBlendSlackMm) {
                pt.blend = b;
                break;
            }
        }
        p.points.push_back(std::move(pt));
    }
    // A lean profile carries neither its run nor the turnouts of its blends, so apply_with could
    // write only node heights from it and no edges.
    if (with_blends != Blends::lean)
        p.run = run;
    return p;
}

// Writes a profile back in three steps: turnout pieces, then the nodes of the run, then its edges.
// The later steps overwrite the earlier ones, so on the run itself the profile's own points have
// the last word.
void apply_with(Layout &l, const Lookup &ix, const RunProfile &p,
                const std::vector<double> &slopes) {
    // Slopes missing from the list count as level.
    auto slope = [&](std::size_t i) { return i < slopes.size() ? slopes[i] : 0.0; };
    for (const TurnoutBlend &bl : p.blends) {
        std::set<std::string> nodes;
        for (const std::string &tid : bl.turnouts) {
            auto t = ix.turnouts.find(tid);
            if (!t)
                continue;
            // All legs are followed, including those that leave the run, so that a turnout is
            // lifted as a whole and its branch does not stay behind at the old height.
            for (const Leg &leg : l.turnouts[*t].legs)
                for (const std::string &pe : piece_edges(l, leg.end.edge))
                    if (auto e = ix.edges.find(pe)) {
                        nodes.insert(l.edges[*e].a);
                        nodes.insert(l.edges[*e].b);
                    }
        }
        if (nodes.empty())
            continue;
        for (const std::string &id : nodes)
            if (auto n = ix.nodes.find(id))
                l.nodes[*n].pos.z = bl.z;
        // Goes over all edges of the layout, not just those of the pieces: track joined to a moved
        // node has to take the new height at that end or it would no longer meet. Only the heights
        // change here, not the slopes.
        for (Edge &e : l.edges) {
            if (nodes.contains(e.a))
                e.height_a = bl.z;
            if (nodes.contains(e.b))
                e.height_b = bl.z;
        }
    }
    for (std::size_t i = 0; i < p.points.size(); ++i)
        if (auto n = ix.nodes.find(p.points[i].node))
            l.nodes[*n].pos.z = p.effective_z(i);
    for (std::size_t i = 0; i < p.run.steps.size() && i + 1 < p.points.size(); ++i) {
        auto e = ix.edges.find(p.run.steps[i].edge);
        if (!e)
            continue;
        Edge &edge = l.edges[*e];
        double from = p.effective_z(i), to = p.effective_z(i + 1);
        if (p.run.steps[i].forward) {
            edge.height_a = from;
            edge.height_b = to;
            edge.slope_a = slope(i);
            edge.slope_b = slope(i + 1);
        } else {
            // On an edge passed from b to a the ends change places and the slopes change sign: a
            // climb of 0.03 along the run is a fall of 0.03 seen from the other end.
            edge.height_a = to;
            edge.height_b = from;
            edge.slope_a = -slope(i + 1);
            edge.slope_b = -slope(i);
        }
    }
}

// Heights linear by distance between consecutive anchors.
void regrade_between_anchors(RunProfile &p) {
    std::vector<std::size_t> anchors = regrade_anchors(p);
    for (std::size_t a = 0; a + 1 < anchors.size(); ++a) {
        std::size_t f = anchors[a], h = anchors[a + 1];
        // Anchors next to each other have nothing between them.
        if (h - f < 2)
            continue;
        double d = p.effective_z(f), e = p.effective_z(h);
        double df = p.points[f].distance_mm, dh = p.points[h].distance_mm;
        // Points in between are neither locked nor in a blend, so setting z_mm is enough. With
        // anchors at 0 mm (height 0) and 100 mm (height 10), a point at 40 mm gets 4. Where the
        // anchors do not lie at rising distances, the first height is used rather than dividing by
        // zero.
        for (std::size_t i = f + 1; i < h; ++i)
            p.points[i].z_mm =
                df < dh ? d + (e - d) * (p.points[i].distance_mm - df) / (dh - df) : d;
    }
}

} // namespace

// The one place that decides which height counts: that of the blend if the point lies in one, its
// own otherwise. A blend number past the end of the list falls back on the point's own height. `i`
// must be a valid position.
double RunProfile::effective_z(std::size_t i) const {
    const RunPoint &pt = points[i];
    if (pt.blend && *pt.blend < blends.size())
        return blends[*pt.blend].z;
    return pt.z_mm;
}

// Takes the tighter of the radii that the segments before and after the point have at it. A
// position past the end, or a profile with a single point, has no segment and gives infinity.
double RunProfile::min_vertical_radius_at(const std::vector<double> &slopes, std::size_t i) const {
    double best = std::numeric_limits<double>::infinity();
    std::size_t n = points.size();
    if (i >= n)
        return best;
    auto slope = [&](std::size_t k) { return k < slopes.size() ? slopes[k] : 0.0; };
    if (i > 0)
        best = std::min(best, run_profile_segment_radius(
                                  points[i - 1].distance_mm, effective_z(i - 1), slope(i - 1),
                                  points[i].distance_mm, effective_z(i), slope(i), false));
    if (i + 1 < n)
        best = std::min(best, run_profile_segment_radius(points[i].distance_mm, effective_z(i),
                                                         slope(i), points[i + 1].distance_mm,
                                                         effective_z(i + 1), slope(i + 1), true));
    return best;
}

// Evaluates the cubic curve through the heights and slopes at both ends of the segment holding s.
// Before the first point and after the last the end height is held, and an empty profile gives 0.
double RunProfile::height_at(const std::vector<double> &slopes, double s) const {
    if (points.empty())
        return 0;
    if (s <= points.front().distance_mm)
        return effective_z(0);
    auto slope = [&](std::size_t k) { return k < slopes.size() ? slopes[k] : 0.0; };
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (!(s <= points[i].distance_mm + 1e-9))
            continue;
        // The slopes are per millimetre and u runs from 0 to 1, hence the factor h on them. From
        // height 0 to 10 over 100 mm with level ends, s = 50 gives u = 0.5 and a height of 5.
        double h = std::max(points[i].distance_mm - points[i - 1].distance_mm, 1e-9);
        double u = std::clamp((s - points[i - 1].distance_mm) / h, 0.0, 1.0);
        double z0 = effective_z(i - 1), z1 = effective_z(i);
        double u2 = u * u, u3 = u2 * u;
        return (2 * u3 - 3 * u2 + 1) * z0 + (u3 - 2 * u2 + u) * h * slope(i - 1) +
               (3 * u2 - 2 * u3) * z1 + (u3 - u2) * h * slope(i);
    }
    return effective_z(points.size() - 1);
}

double blend_length_mm(const Layout &l) {
    if (l.settings.blend_mm)
        return *l.settings.blend_mm;
    const std::optional<double> &s = l.settings.scale;
    // Without a setting of its own the length follows the scale, starting from 50 mm at 87: a
    // scale of 160 gives 50 * 87 / 160, about 27.2 mm. A scale that is missing, zero, negative or
    // not finite gives 50 mm.
    if (s && std::isfinite(*s) && *s > 0)
        return 50.0 * 87.0 / *s;
    return 50.0;
}

std::vector<TurnoutBlend> turnout_blends(const Layout &l, const TrackRun &run, double blend_mm) {
    return blends_of(l, Lookup(l), run, blend_mm);
}

RunProfile run_profile(const Layout &l, const TrackRun &run, bool with_blends) {
    return profile_of(l, Lookup(l), run, with_blends ? Blends::full : Blends::none);
}

namespace {

std::vector<RunProfile> profiles_of(const Layout &l, const std::vector<TrackRun> &runs, Blends blends,
                                    const IdMap *first_node = nullptr, const IdMap *first_edge = nullptr) {
    // One Lookup serves all runs, so the maps and the turnout pieces are built once rather than
    // for every run.
    const Lookup ix(l, first_node, first_edge);
    std::vector<RunProfile> out;
    out.reserve(runs.size());
    for (const TrackRun &run : runs)
        out.push_back(profile_of(l, ix, run, blends));
    return out;
}

} // namespace

std::vector<RunProfile> run_profiles_blended(const Layout &l, const std::vector<TrackRun> &runs) {
    return profiles_of(l, runs, Blends::full);
}

std::vector<RunProfile> run_height_profiles(const Layout &l, const std::vector<TrackRun> &runs) {
    return profiles_of(l, runs, Blends::lean);
}

// Saves building two maps when the caller has them. Both must belong to this layout as it stands
// and give the first position of every id, as Lookup's own maps do.
std::vector<RunProfile> run_height_profiles(const Layout &l, const std::vector<TrackRun> &runs,
                                            const IdMap &first_node, const IdMap &first_edge) {
    return profiles_of(l, runs, Blends::lean, &first_node, &first_edge);
}

// Turns the profile into plain lists for monotone_slopes. Points in a blend are fixed at slope 0
// even if a lock gives them a tangent, since the stretch is level; other points are fixed only
// where a tangent is set.
std::vector<double> fit_slopes(const RunProfile &p) {
    std::size_t n = p.points.size();
    std::vector<double> x(n), z(n);
    std::vector<std::optional<double>> fixed(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = p.points[i].distance_mm;
        z[i] = p.effective_z(i);
        if (p.points[i].blend)
            fixed[i] = 0.0;
        else
            fixed[i] = p.points[i].tangent;
    }
    return monotone_slopes(x, z, fixed);
}

// Picks slopes so that the curve between points follows their heights without overshooting, unless
// a fixed slope forces it to. The steps build on each other: segment gradients, slopes derived
// from them, fixed values on top, and a limit on those not fixed. Values past the shorter of `x`
// and `z` are ignored.
std::vector<double> monotone_slopes(const std::vector<double> &x, const std::vector<double> &z,
                                    const std::vector<std::optional<double>> &fixed) {
    std::size_t n = std::min(x.size(), z.size());
    auto fix = [&](std::size_t i) { return i < fixed.size() ? fixed[i] : std::optional<double>{}; };
    if (n == 0)
        return {};
    if (n == 1)
        return {fix(0).value_or(0.0)};
    std::vector<double> d(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k)
        d[k] = (z[k + 1] - z[k]) / std::max(x[k + 1] - x[k], 1e-9);
    std::vector<double> m(n);
    // The two ends have only one segment each and take its gradient.
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
        // At a peak, at a dip or beside a level segment the slope must be 0, or the curve would
        // swing past the point. This also keeps the division below away from a zero gradient.
        if (d[i - 1] * d[i] <= 0)
            m[i] = 0;
        else
            m[i] = 3 * (h0 + h1) / ((h0 + 2 * h1) / d[i - 1] + (2 * h0 + h1) / d[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (auto f = fix(i))
            m[i] = *f;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        // A fixed slope is kept as given, and the ratio below needs a gradient that is neither
        // zero nor NaN.
        if (fix(j) || d[j] == 0 || std::isnan(d[j]))
            continue;
        if (m[j] / d[j] < 0)
            m[j] = 0;
        else if (std::abs(m[j]) > 3 * std::abs(d[j]))
            m[j] = 3 * d[j];
    }
    return m;
}

void apply_run_profile(Layout &l, const RunProfile &p, const std::vector<double> &slopes) {
    apply_with(l, Lookup(l), p, slopes);
}

RunProfile refit_run(Layout &l, const TrackRun &run) {
    Lookup ix(l);
    RunProfile p = profile_of(l, ix, run, Blends::full);
    // Works on the heights as they are: points in a blend move to its height, the others stay put,
    // and all slopes are fitted anew.
    apply_with(l, ix, p, fit_slopes(p));
    return p;
}

// Refits every run that is not level and smooths small bumps on the way. The result is the number
// of steps of the runs refitted, not the number of heights changed.
std::size_t refit_layout(Layout &l, double tolerance_mm) {
    if (l.nodes.empty())
        return 0;
    std::vector<TrackRun> runs = track_runs(l);
    Lookup ix(l); // refitting changes heights only, never ids or positions
    std::size_t count = 0;
    for (const TrackRun &run : runs) {
        std::optional<double> lo, hi;
        for (const std::string &id : run.nodes) {
            auto n = ix.nodes.find(id);
            // Unknown nodes and NaN heights do not count for the range; a run with nothing else is
            // skipped as if it were level.
            if (!n || std::isnan(l.nodes[*n].pos.z))
                continue;
            double z = l.nodes[*n].pos.z;
            lo = lo ? std::min(*lo, z) : z;
            hi = hi ? std::max(*hi, z) : z;
        }
        if (!lo || *hi - *lo < kLevelRunMm)
            continue;
        // Read without blends, so turnouts are not levelled and apply_with touches only the nodes
        // and edges of the run itself.
        RunProfile p = profile_of(l, ix, run, Blends::none);
        for (std::size_t i = 1; i + 1 < p.points.size(); ++i) {
            RunPoint &pt = p.points[i];
            if (pt.locked)
                continue;
            // The point before may already have been straightened in this pass, and the chord
            // starts from its new height. The point after still has its old one.
            const RunPoint &a = p.points[i - 1], &b = p.points[i + 1];
            double chord = a.z_mm + (b.z_mm - a.z_mm) * (pt.distance_mm - a.distance_mm) /
                                        std::max(b.distance_mm - a.distance_mm, 1e-9);
            // With points at 0, 100 and 200 mm and heights 0, 5.2 and 10 the chord is 5 in the
            // middle, so a tolerance of 0.3 moves the point to 5. A NaN height fails the
            // comparison and stays.
            if (tolerance_mm >= std::abs(pt.z_mm - chord))
                pt.z_mm = chord;
        }
        apply_with(l, ix, p, fit_slopes(p));
        count += run.steps.size();
    }
    return count;
}

// Positions whose height regrading must not change: both ends, locked points and points in a
// blend. They come out ascending, which lets regrade_between_anchors take them in pairs.
std::vector<std::size_t> regrade_anchors(const RunProfile &p) {
    std::vector<std::size_t> out;
    std::size_t n = p.points.size();
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || i + 1 == n || p.points[i].locked || p.points[i].blend)
            out.push_back(i);
    return out;
}

// Sets the height of either end or both and spreads the rise evenly between the anchors. With
// neither given it regrades the run between the heights it already has, which is how grade_path
// uses it.
RunProfile set_run_grade(Layout &l, const TrackRun &run, std::optional<double> start_z,
                         std::optional<double> end_z) {
    Lookup ix(l);
    RunProfile p = profile_of(l, ix, run, Blends::full);
    auto set_end = [&](std::size_t i, double z) {
        p.points[i].z_mm = z;
        // An end inside a blend takes its height from there, so the blend has to move as well, and
        // the whole level stretch with it. If both ends lie in one blend, the end height is set
        // last and wins.
        if (auto b = p.points[i].blend; b && *b < p.blends.size())
            p.blends[*b].z = z;
    };
    if (!p.points.empty()) {
        if (start_z)
            set_end(0, *start_z);
        if (end_z)
            set_end(p.points.size() - 1, *end_z);
    }
    // The heights must be spread before the slopes are fitted, as the slopes follow from them.
    regrade_between_anchors(p);
    apply_with(l, ix, p, fit_slopes(p));
    return p;
}

namespace {

// A point of a run whose height change is known: a level stretch's end, a
// locked point or a run end that is no track end.
struct Anchor {
    // `moved` is set for a stretch that changes by dz; `name` is set for one that holds still,
    // with dz left at 0.
    double at_mm = 0;
    double dz = 0;
    std::optional<std::string> name; // of a held anchor: a turnout or a node
    std::optional<std::string> moved; // of a moved turnout's stretch
};

} // namespace

// Carries a change of turnout heights into the other runs that meet those turnouts. `moved` pairs
// a turnout with its change in height, and the edit itself must already be written to the layout.
// On each run the change fades out towards the next held anchor; the result has an entry for every
// run that was changed or where the change was blocked.
std::vector<BlendedRun> blend_beyond(Layout &l, const std::vector<std::pair<std::string, double>> &moved,
                                     const TrackRun &edited) {
    std::vector<BlendedRun> out;
    if (moved.empty())
        return out;
    auto change_of = [&](const TurnoutBlend &b) -> std::optional<std::pair<std::string, double>> {
        for (const std::string &t : b.turnouts)
            for (const auto &[id, dz] : moved)
                if (id == t)
                    return std::pair{id, dz};
        return std::nullopt;
    };
    std::set<std::string_view> free_ends;
    for (const TrackEnd &te : l.track_ends)
        free_ends.insert(te.node);
    const std::vector<TrackRun> runs = track_runs(l);
    const std::set<std::string_view> on_edited(edited.nodes.begin(), edited.nodes.end());
    Lookup ix(l); // heights change below, ids and positions never
    for (const TrackRun &run : runs) {
        if (run == edited || run.nodes.empty())
            continue;
        RunProfile p = profile_of(l, ix, run, Blends::full);
        std::vector<Anchor> anchors;
        bool touched = false;
        // A moved turnout joined to one that did not move shares a level
        // stretch with it, which holds: the change stops there.
        std::optional<std::pair<std::string, std::string>> clash;
        for (const TurnoutBlend &b : p.blends) {
            Anchor a;
            std::optional<std::string> still;
            for (const std::string &t : b.turnouts)
                if (std::none_of(moved.begin(), moved.end(), [&](const auto &m) { return m.first == t; })) {
                    still = t;
                    break;
                }
            // A stretch with both a moved turnout and one that stayed holds still and is noted as
            // a clash. Without the hold the change would be passed on across the turnout that did
            // not move.
            const auto c = change_of(b);
            if (c && still) {
                clash.emplace(c->first, *still);
                a.name = still;
            } else if (c) {
                a.moved = c->first;
                a.dz = c->second;
                touched = true;
            } else {
                a.name = still;
            }
            // Both ends of the stretch become anchors with the same change, so the track on either
            // side starts from the right value.
            a.at_mm = b.start_mm;
            anchors.push_back(a);
            a.at_mm = b.end_mm;
            anchors.push_back(a);
        }
        if (!touched && !clash)
            continue;
        const std::size_t n = p.points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const RunPoint &pt = p.points[i];
            if (pt.blend)
                continue;
            // A locked point holds, and so does a run end where other track goes on. An end listed
            // among the track ends is free and may move along with the turnout.
            if (pt.locked || ((i == 0 || i + 1 == n) && !free_ends.contains(pt.node)))
                anchors.push_back({pt.distance_mm, 0, pt.node, std::nullopt});
        }
        // The search below takes the last anchor at or before a point and the first at or after
        // it, which works only in ascending order.
        std::stable_sort(anchors.begin(), anchors.end(),
                         [](const Anchor &x, const Anchor &y) { return total_less(x.at_mm, y.at_mm); });
        BlendedRun blended;
        blended.run = run;
        double steepest = 0;
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            RunPoint &pt = p.points[i];
            if (pt.blend || pt.locked)
                continue;
            // The anchors on either side; towards a free end there is none,
            // and the change of the one on the other side is taken whole.
            const Anchor *a = nullptr, *c = nullptr;
            for (const Anchor &k : anchors) {
                if (k.at_mm <= pt.distance_mm)
                    a = &k;
                if (k.at_mm >= pt.distance_mm && !c)
                    c = &k;
            }
            if (!a)
                a = c;
            if (!c)
                c = a;
            if (!a)
                continue;
            double dz = a->dz;
            // Fades the change in proportion to the distance: with a change of 6 at 100 mm and a
            // held anchor at 300 mm, a point at 150 mm moves by 6 - 6 * 50 / 200 = 4.5.
            if (c->at_mm > a->at_mm)
                dz = a->dz + (c->dz - a->dz) * (pt.distance_mm - a->at_mm) / (c->at_mm - a->at_mm);
            if (std::abs(dz) < 1e-9)
                continue;
            pt.z_mm += dz;
            changed = true;
            const double span = std::abs(c->at_mm - a->at_mm);
            // The grade that the change adds, not the grade of the track: a change of 6 fading out
            // over 200 mm adds 3 %. The steepest such stretch names the turnout and the held
            // anchor that are reported.
            const double pct = span > 0 ? std::abs(c->dz - a->dz) / span * 100 : 0.0;
            if (pct >= steepest && (a->moved || c->moved)) {
                steepest = pct;
                const Anchor &m = a->moved ? *a : *c, &h = a->moved ? *c : *a;
                blended.from = *m.moved;
                // Nothing is named as held when the change is taken whole or when the other side
                // moved as well.
                blended.held = &h == &m || h.moved ? std::nullopt : h.name;
            }
        }
        // A clash is reported only where no stretch has named a held anchor, or where nothing
        // could be moved at all.
        if (clash && (!changed || !blended.held)) {
            blended.from = clash->first;
            blended.held = clash->second;
        }
        if (!changed) {
            if (clash)
                out.push_back(std::move(blended));
            continue;
        }
        // Only the run's own track is written: the moved turnouts' pieces
        // stand where the edit put them, the held ones stay as they are, and
        // the edited run keeps what was set on it.
        std::vector<double> x(n), z(n);
        std::vector<std::optional<double>> fixed(n);
        for (std::size_t i = 0; i < n; ++i) {
            const RunPoint &pt = p.points[i];
            auto node = ix.nodes.find(pt.node);
            if (node && !pt.blend && !pt.locked && !on_edited.contains(pt.node))
                l.nodes[*node].pos.z = pt.z_mm;
            x[i] = pt.distance_mm;
            // Read back from the node after the write above, so a node that was not written
            // contributes the height it has in the layout, and the edges meet it there.
            z[i] = node ? l.nodes[*node].pos.z : pt.z_mm;
            fixed[i] = pt.blend ? std::optional(0.0) : pt.tangent;
        }
        const std::vector<double> slopes = monotone_slopes(x, z, fixed);
        for (std::size_t i = 0; i < run.steps.size() && i + 1 < n; ++i)
            if (auto e = ix.edges.find(run.steps[i].edge)) {
                Edge &edge = l.edges[*e];
                const bool fwd = run.steps[i].forward;
                // Ends and signs are swapped for an edge passed backwards, as in apply_with.
                edge.height_a = fwd ? z[i] : z[i + 1];
                edge.height_b = fwd ? z[i + 1] : z[i];
                edge.slope_a = fwd ? slopes[i] : -slopes[i + 1];
                edge.slope_b = fwd ? slopes[i + 1] : -slopes[i];
            }
        out.push_back(std::move(blended));
    }
    return out;
}

// Lays one even grade from `start_z` to `end_z` along a path, with its turnouts kept level, then
// locks both ends and regrades each run that shares an edge with the path. Both failures are
// returned before anything is written, so the layout is then unchanged.
Result<std::vector<TrackRun>> grade_path(Layout &l, const TrackRun &path, double start_z,
                                         double end_z) {
    Lookup ix(l);
    RunProfile p = profile_of(l, ix, path, Blends::full);
    std::set<std::string_view> seen;
    for (const TurnoutBlend &b : p.blends)
        for (const std::string &id : b.turnouts)
            if (!seen.insert(id).second)
                return fail("the stretch passes the same turnout twice: pick places that are "
                            "not on one turnout");
    double len = path.along_mm.empty() ? 0.0 : path.along_mm.back();
    // Blends that overlap have been joined, so their lengths add up without counting any track
    // twice.
    double blended = 0;
    for (const TurnoutBlend &b : p.blends)
        blended += b.end_mm - b.start_mm;
    double climb = len - blended, rise = end_z - start_z;
    // Equal heights at both ends need no track to climb on, so they pass even on a path that is
    // all turnouts.
    if (climb < 1 && std::abs(rise) > 1e-6)
        return fail("the stretch is all turnouts: there is no track left to climb on");

    // Length of level track before distance g, with the blend around g counted up to g.
    auto before = [&](double g) {
        double sum = 0;
        for (const TurnoutBlend &b : p.blends)
            sum += std::max(std::min(g, b.end_mm) - b.start_mm, 0.0);
        return sum;
    };
    // Only track outside the blends climbs. On a path of 300 mm with a blend from 100 to 200 and a
    // rise of 20 from height 0, there are 200 mm to climb on: the height is 10 at 100, still 10 at
    // 200, and 20 at 300.
    auto line = [&](double g) {
        return climb < 1 ? start_z : start_z + (g - before(g)) * rise / climb;
    };
    for (TurnoutBlend &b : p.blends)
        b.z = line(b.start_mm);
    for (RunPoint &pt : p.points) {
        pt.z_mm = line(pt.distance_mm);
        // An old tangent would bend the new grade, so all slopes are fitted freely except the
        // level ones in blends.
        pt.tangent.reset();
    }
    apply_with(l, ix, p, fit_slopes(p));

    std::set<std::string_view> path_nodes(path.nodes.begin(), path.nodes.end());
    // Old locks along the path would hold points in the regrading below, so they give way to the
    // two new ones at its ends. The positions of locks in `ix` no longer fit from here on;
    // set_run_grade builds a Lookup of its own.
    std::erase_if(l.height_locks, [&](const HeightLock &h) { return path_nodes.contains(h.node); });
    if (!path.nodes.empty()) {
        l.height_locks.push_back({path.nodes.front(), true, std::nullopt});
        l.height_locks.push_back({path.nodes.back(), true, std::nullopt});
    }

    std::set<std::string_view> path_edges;
    for (const RunStep &s : path.steps)
        path_edges.insert(s.edge);
    std::vector<TrackRun> touched;
    // A run can reach beyond the path. The new locks act as anchors in it, so the track outside is
    // spread from the ends of the path to the next anchor, and the ends themselves keep their
    // heights.
    for (const TrackRun &run : track_runs(l)) {
        bool on_path = std::any_of(run.steps.begin(), run.steps.end(),
                                   [&](const RunStep &s) { return path_edges.contains(s.edge); });
        if (!on_path)
            continue;
        (void)set_run_grade(l, run, std::nullopt, std::nullopt);
        touched.push_back(run);
    }
    return touched;
}

} // namespace cv::grade
