/*
 * Chains edges into runs of track, finds positions and poses along a run, and searches for the
 * cheapest route between two nodes. Runs and routes share one form: steps in travel order, with
 * nodes and along_mm each holding one entry more than steps, so along_mm[k] and along_mm[k + 1]
 * bound step k. The position lookups rely on that. Edges are referred to by id and looked up again
 * in the layout, so a run outlives neither a removed edge nor a changed length unharmed.
 */
#include "cv/layout/runs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/base/saturate.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

namespace {

// Edge lengths the model does not hold (negative, not a number) count as 0.
double usable_length(const Edge &e) {
    return std::isfinite(e.length_mm) && e.length_mm > 0 ? e.length_mm : 0.0;
}

} // namespace

std::optional<TrackRun::Location> TrackRun::locate(double distance_mm) const {
    if (steps.empty())
        return std::nullopt;
    double d = std::clamp(distance_mm, 0.0, total_mm()); // NaN stays NaN
    std::size_t i = steps.size() - 1;
    for (std::size_t k = 0; k < steps.size() && k + 1 < along_mm.size(); ++k) {
        // A joint belongs to the step before it: with along_mm 0, 100, 250, distance 100 gives
        // step 0 at offset 100, and 101 gives step 1 at offset 1. The offset counts in travel
        // direction, not from the edge's A end.
        if (along_mm[k + 1] >= d) {
            i = k;
            break;
        }
    }
    double base = i < along_mm.size() ? along_mm[i] : 0.0;
    return Location{i, d - base};
}

std::optional<TrackRun::PoseAt> TrackRun::pose_at(const Layout &l, double distance_mm) const {
    if (steps.empty())
        return std::nullopt;
    std::size_t i = steps.size() - 1;
    if (along_mm.size() >= 2) {
        for (std::size_t k = 0; k + 1 < along_mm.size(); ++k) {
            // The slack keeps a distance that rounding pushed just past a joint on the earlier
            // step. Beyond the last entry no step matches and the last one stays chosen; the clamp
            // below then holds the pose at its end.
            if (distance_mm <= along_mm[k + 1] + 1e-9) {
                if (k >= steps.size())
                    return std::nullopt;
                i = k;
                break;
            }
        }
    }
    const RunStep &step = steps[i];
    const Edge *e = edge_by_id(l, step.edge);
    if (!e)
        return std::nullopt;
    double len = usable_length(*e);
    double base = i < along_mm.size() ? along_mm[i] : 0.0;
    double s = distance_mm - base;
    // A distance that is not a number was sent to the last step above: its end.
    s = std::isnan(s) ? len : std::clamp(s, 0.0, len);
    // Edge poses are measured from end A. On a 200 mm edge run from B to A, 50 mm into the step is
    // 150 mm from A, and the heading is turned by 180 degrees to match travel.
    if (!step.forward)
        s = len - s;
    Pose p = e->pose_at(s);
    Vec3 pt = e->point_3d_at(s);
    return PoseAt{pt, step.forward ? p.heading : p.heading + 180.0};
}

std::string TrackRun::label(const Layout &l) const {
    std::string length = fmt::format("{:.2f} m", total_mm() / 1000.0);
    std::string layer;
    if (!steps.empty())
        if (const Edge *e = edge_by_id(l, steps.front().edge))
            layer = e->layer;
    return layer.empty() ? length : fmt::format("{}, {}", layer, length);
}

bool TrackRun::contains_edge(std::string_view edge_id) const {
    return std::any_of(steps.begin(), steps.end(),
                       [&](const RunStep &s) { return s.edge == edge_id; });
}

namespace grade {

namespace {

struct EndAt {
    std::size_t edge;
    End end;
    bool operator==(const EndAt &) const = default;
};

} // namespace

// Stays 0 for an empty run; steps whose edge is gone and slopes that are NaN are passed over.
double steepest_pct(const Layout &l, const TrackRun &run) {
    double best = 0;
    for (const RunStep &s : run.steps)
        if (const Edge *e = edge_by_id(l, s.edge)) {
            const double pct = e->max_slope() * 100.0;
            if (pct > best)
                best = pct;
        }
    return best;
}

// Splits the layout so that each edge lands in exactly one run. A run passes through a node only
// where exactly two edge ends meet and neither a turnout nor table_nodes claims it.
std::vector<TrackRun> track_runs(const Layout &l) {
    // Node ids as numbers, once: the walk below asks about the node at
    // every edge end, and hashing the id text each time dominated it.
    // IdMap, not a node-based map: no allocation per node.
    IdMap number;
    number.reserve(2 * l.edges.size());
    // Pieces are mostly listed along the track: an edge that starts where
    // the one before it ends takes that end's number without a lookup. The
    // others' table slots are loaded a few edges ahead.
    constexpr std::size_t kAhead = 8;
    std::vector<std::array<std::uint32_t, 2>> edge_node(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (i + kAhead < l.edges.size()) {
            number.prefetch(l.edges[i + kAhead].a);
            number.prefetch(l.edges[i + kAhead].b);
        }
        for (int k = 0; k < 2; ++k) {
            std::string_view id = k == 0 ? l.edges[i].a : l.edges[i].b;
            if (k == 0 && i > 0 && id == l.edges[i - 1].b) {
                edge_node[i][0] = edge_node[i - 1][1];
                continue;
            }
            // A new id takes the current size as its number, which keeps numbers dense from 0 so
            // they can index first and stop.
            edge_node[i][k] = static_cast<std::uint32_t>(number.emplace(id, number.size()));
        }
    }
    // The edge ends at each node, in edge order, A before B: node n's are
    // at_node[first[n]] up to at_node[first[n + 1]], in one flat list.
    std::vector<std::size_t> first(number.size() + 1, 0);
    for (const auto &nodes : edge_node)
        for (std::uint32_t n : nodes)
            ++first[n + 1];
    // Running sums turn counts into offsets: nodes with 1, 2 and 1 ends give 0, 1, 3, 4.
    for (std::size_t n = 1; n < first.size(); ++n)
        first[n] += first[n - 1];
    std::vector<EndAt> at_node(2 * l.edges.size());
    {
        // Write positions are a copy because first must keep the block starts for other_at.
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            at_node[fill[edge_node[i][0]]++] = {i, End::A};
            at_node[fill[edge_node[i][1]]++] = {i, End::B};
        }
    }
    std::vector<bool> stop(number.size(), false);
    for (std::size_t n = 0; n < number.size(); ++n)
        stop[n] = first[n + 1] - first[n] != 2;
    // An id that no edge touches has no number and is ignored.
    auto mark = [&](std::string_view id) {
        if (auto n = number.find(id))
            stop[*n] = true;
    };
    for (const std::string &n : table_nodes(l))
        mark(n);
    for (const Turnout &t : l.turnouts)
        mark(t.node);
    auto node_of = [&](EndAt e) { return edge_node[e.edge][e.end == End::A ? 0 : 1]; };
    // The other end meeting at the node of `e` (a pass-through node has exactly two).
    auto other_at = [&](EndAt e) {
        const EndAt *here = at_node.data() + first[node_of(e)];
        // Valid only at nodes where stop is false; elsewhere the block may hold one end or run
        // into the next node's.
        return here[0] == e ? here[1] : here[0];
    };

    std::vector<TrackRun> runs;
    std::vector<bool> used(l.edges.size(), false);
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (used[i])
            continue;
        // Walk back to where the run begins; `entry` is the end by which
        // the run enters its first edge.
        EndAt entry{i, End::A};
        for (std::size_t guard = 0; guard < l.edges.size(); ++guard) {
            if (stop[node_of(entry)])
                break;
            EndAt prev = other_at(entry);
            // Without branches, the walk can return to edge i only around a loop. An edge with
            // both ends on one node gets here at once.
            if (prev.edge == i) { // a closed loop: begin it at edge i
                entry = {i, End::A};
                break;
            }
            if (used[prev.edge])
                break;
            entry = {prev.edge, other_end(prev.end)};
        }

        TrackRun run;
        run.nodes.emplace_back(l.edges[entry.edge].node_at(entry.end));
        run.along_mm.push_back(0.0);
        for (;;) {
            const Edge &e = l.edges[entry.edge];
            used[entry.edge] = true;
            run.steps.push_back({e.id, entry.end == End::A});
            EndAt exit{entry.edge, other_end(entry.end)};
            run.nodes.emplace_back(e.node_at(exit.end));
            run.along_mm.push_back(run.along_mm.back() + usable_length(e));
            if (stop[node_of(exit)])
                break;
            EndAt next = other_at(exit);
            // In a closed loop this is the first edge again, so the loop's starting node stands
            // both first and last in nodes.
            if (used[next.edge])
                break;
            entry = next;
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

std::optional<TrackRun> run_of_edge(const Layout &l, std::string_view edge_id) {
    for (TrackRun &r : track_runs(l))
        if (r.contains_edge(edge_id))
            return std::move(r);
    return std::nullopt;
}

// Shortest-path search over states of an edge and the end it is left by, since whether the route
// may go on depends on the end it arrives at.
std::optional<TrackRun> path_between(const Layout &l, std::string_view from, std::string_view to) {
    if (l.nodes.empty() || from == to)
        return std::nullopt;
    auto index = LayoutIndex::build(l);
    if (!index.ok())
        return std::nullopt;
    const LayoutIndex &ix = *index;
    auto start = ix.node(from), target = ix.node(to);
    if (!start || !target || *start == *target)
        return std::nullopt;
    if (*start >= ix.node_ends.size())
        return std::nullopt; // a node no edge touches
    // Truncated micrometres; negative and NaN lengths cost nothing.
    auto cost = [&](std::size_t e) {
        return saturate_cast<std::uint64_t>(l.edges[e].length_mm * 1000.0);
    };
    // Saturates, because a wrapped sum would make a very long route look cheap.
    auto add = [](std::uint64_t a, std::uint64_t b) {
        return a > std::numeric_limits<std::uint64_t>::max() - b
                   ? std::numeric_limits<std::uint64_t>::max()
                   : a + b;
    };
    auto code = [](End e) { return static_cast<std::uint8_t>(e == End::A ? 0 : 1); };
    auto end_of = [](std::uint8_t c) { return c == 0 ? End::A : End::B; };
    PathQueue q;
    // Start states never get an entry: reaching one again costs at least its own edge, which offer
    // refuses. That ends the trace back below.
    std::map<PathQueue::State, PathQueue::State> prev;
    for (EndRef s : ix.node_ends[*start])
        q.offer(s.edge, code(other_end(s.end)), cost(s.edge));
    std::optional<PathQueue::State> last;
    while (!q.queue.empty()) {
        auto [c, edge, end] = q.queue.top();
        q.queue.pop();
        PathQueue::State st{edge, end};
        // A cheaper offer leaves the older queue entry in place; it is dropped here when it
        // surfaces.
        if (q.best[st] < c)
            continue;
        EndRef arrival{edge, end_of(end)};
        if (ix.node_at(arrival) == *target) {
            last = st;
            break;
        }
        for (EndRef next : ix.ends_at(arrival)) {
            // Excluding the arrival end itself stops the route from reversing on the spot.
            if (next == arrival || !ix.can_pass(arrival, next))
                continue;
            std::uint8_t leave = code(other_end(next.end));
            if (q.offer(next.edge, leave, add(c, cost(next.edge))))
                prev[{next.edge, leave}] = st;
        }
    }
    if (!last)
        return std::nullopt;
    std::vector<PathQueue::State> states{*last};
    for (auto it = prev.find(*last); it != prev.end(); it = prev.find(it->second))
        states.push_back(it->second);
    std::reverse(states.begin(), states.end());
    TrackRun run;
    run.nodes.emplace_back(from);
    run.along_mm.push_back(0.0);
    for (auto [edge, end] : states) {
        const Edge &e = l.edges[edge];
        // Leaving by B (code 1) means the edge was entered by A, hence forward.
        run.steps.push_back({e.id, end == 1});
        run.nodes.push_back(e.node_at(end_of(end)));
        run.along_mm.push_back(run.along_mm.back() + usable_length(e));
    }
    return run;
}

} // namespace grade

// Radius of curvature at one end of a cubic given by heights and slopes at both ends. From (0, 0)
// with slope 0 to (100, 1) with slope 0.02, the second derivative is (6 - 4) / 10000 = 0.0002, a
// radius of 5000. A practically straight end gives infinity.
double run_profile_segment_radius(double d_i, double y_i, double m_i, double d_j, double y_j,
                                  double m_j, bool at_start) {
    // Keeps the division finite when both points share a distance.
    double h = std::max(d_j - d_i, 1e-9);
    double ypp = at_start ? (6.0 * (y_j - y_i) - 4.0 * h * m_i - 2.0 * h * m_j) / (h * h)
                          : (6.0 * (y_i - y_j) + 2.0 * h * m_i + 4.0 * h * m_j) / (h * h);
    double k = std::abs(ypp);
    if (k < 1e-12)
        return std::numeric_limits<double>::infinity();
    double s = at_start ? m_i : m_j;
    return std::pow(1.0 + s * s, 1.5) / k;
}

bool PathQueue::offer(std::size_t edge, std::uint8_t end, std::uint64_t distance_um) {
    State st{edge, end};
    auto it = best.find(st);
    // An equal distance is refused too, so the first route found wins ties and zero-length edges
    // cannot requeue each other forever.
    if (it != best.end() && it->second <= distance_um)
        return false;
    best[st] = distance_um;
    queue.emplace(distance_um, edge, end);
    return true;
}

} // namespace cv
