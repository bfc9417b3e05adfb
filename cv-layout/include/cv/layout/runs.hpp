#pragma once
// Track runs: chains of edges a train passes one after the other without a
// choice of way, measured along their length. The grade tools, the grade
// check, the catenary and the bridges work on them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

struct RunStep {
    std::string edge;
    bool forward = true; // passed from the edge's `a` node to its `b` node
    bool operator==(const RunStep &) const = default;
};

// Invariant: `along_mm` has one entry more than `steps`, starts at 0 and
// never decreases; `nodes` runs parallel to it.
struct TrackRun {
    std::vector<RunStep> steps;
    std::vector<std::string> nodes;
    std::vector<double> along_mm;
    bool operator==(const TrackRun &) const = default;

    double total_mm() const { return along_mm.empty() ? 0.0 : along_mm.back(); }

    struct Location {
        std::size_t step = 0;
        double offset_mm = 0; // within the step, in the run's direction
        bool operator==(const Location &) const = default;
    };
    // No tolerance: a distance at an inner node falls into the step ending there.
    std::optional<Location> locate(double distance_mm) const;

    struct PoseAt {
        Vec3 point;
        double heading = 0; // in the run's direction, not normalised
        bool operator==(const PoseAt &) const = default;
    };
    std::optional<PoseAt> pose_at(const Layout &l, double distance_mm) const;
    // "Main, 12.34 m", or the length alone when the first edge has no layer.
    std::string label(const Layout &l) const;
    bool contains_edge(std::string_view edge_id) const;
};

namespace grade {

// The whole track divided into runs, every edge in exactly one. A run stops
// at turnouts, at the end nodes of table positions' edges and at nodes where
// other than two edge ends meet; a closed loop without such a node is one
// run that begins and ends at the same node. Runs come in the order of
// their first edge in the layout's edge list.
std::vector<TrackRun> track_runs(const Layout &l);
// The steepest grade over the run's edges in percent: each step's first
// edge of that id, its steepest slope × 100; values that are no numbers are
// passed over; 0 for a run without edges.
double steepest_pct(const Layout &l, const TrackRun &run);
// The first run of `track_runs` with a step on the edge.
std::optional<TrackRun> run_of_edge(const Layout &l, std::string_view edge_id);
// The least-length way a train may take from one node to the other, by
// the turnout passing rule; it may pass a node twice (a reversing loop).
// None for an unknown or equal pair of nodes, or when no way exists.
// Among equal lengths the search order decides: (length in micrometres,
// edge position, end A before B).
std::optional<TrackRun> path_between(const Layout &l, std::string_view from, std::string_view to);

} // namespace grade

// Vertical radius (mm) of the cubic Hermite height curve of one profile
// segment from (d_i, y_i) with slope m_i to (d_j, y_j) with slope m_j, at
// its start or its end; infinite for a straight profile.
double run_profile_segment_radius(double d_i, double y_i, double m_i, double d_j, double y_j,
                                  double m_j, bool at_start);

// The state of one shortest-path search: the smallest known distance per
// (edge index, leaving end), in micrometres, and a queue that yields the
// smallest (distance, edge, end) first. Stale entries stay queued.
struct PathQueue {
    using State = std::pair<std::size_t, std::uint8_t>;
    using Entry = std::tuple<std::uint64_t, std::size_t, std::uint8_t>;

    std::map<State, std::uint64_t> best;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;

    // True when the state improved and was queued.
    bool offer(std::size_t edge, std::uint8_t end, std::uint64_t distance_um);
};

} // namespace cv
