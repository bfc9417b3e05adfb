#pragma once
// Trains on the track graph: the stretch a train covers as a chain of edge
// steps from its rear to its front, the rule by which a walk picks the next
// edge at a node, and the operations that grow, shrink, measure and sample
// such a chain. Edges, nodes and turnouts are addressed by their position in
// the simulator's layout index; a position outside it is a broken invariant.

#include <cmath>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "cv/layout/control.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/vec.hpp"

namespace cv::sim {

// A stretch of one edge, mm from its end A, from_mm ≤ to_mm.
struct EdgeInterval {
    std::size_t edge = 0;
    double from_mm = 0;
    double to_mm = 0;
    bool operator==(const EdgeInterval &) const = default;
};

// Whether two stretches share more than 1e-6 mm of one edge.
bool overlaps(const EdgeInterval &a, const EdgeInterval &b);

// A layout interval by edge position, ends ordered; a NaN end takes the
// other's value. None for an edge id the index does not know.
std::optional<EdgeInterval> to_edge_interval(const Interval &iv, const LayoutIndex &index);

// A position and direction on the track by edge position.
struct IndexedPos {
    std::size_t edge = 0;
    double offset_mm = 0; // from end A
    Dir heading = Dir::AtoB;
    bool operator==(const IndexedPos &) const = default;
};

struct PathStep {
    std::size_t edge = 0;
    bool reversed = false; // runs from end B to end A
    bool operator==(const PathStep &) const = default;
};

// What a walk needs of the current state, one entry per turnout (leg set,
// trailing behaviour) and per edge (must not be entered). A leg past a
// turnout's last one selects its last leg.
struct RouteContext {
    std::span<const std::size_t> leg;
    std::span<const Trailing> trailing;
    const std::vector<bool> &closed;
};

namespace step {
struct Continue {
    EndRef next; // the end the next step enters by
    bool operator==(const Continue &) const = default;
};
// Trailing into a turnout from a leg it is not set for.
struct Against {
    std::size_t turnout = 0;
    std::optional<EndRef> continuation;
    bool operator==(const Against &) const = default;
};
struct DeadEnd {
    std::size_t node = 0;
    bool operator==(const DeadEnd &) const = default;
};
} // namespace step
using StepChoice = std::variant<step::Continue, step::Against, step::DeadEnd>;

namespace outcome {
struct RunThrough {
    std::size_t turnout = 0;
    bool thrown = false; // the train throws the turnout over (`switch_over`)
    std::size_t leg = 0; // the leg it entered by
    bool operator==(const RunThrough &) const = default;
};
// Always right after a RunThrough that did not throw.
struct Short {
    std::size_t turnout = 0;
    bool operator==(const Short &) const = default;
};
struct Overrun {
    std::size_t node = 0;
    bool operator==(const Overrun &) const = default;
};
} // namespace outcome
using PathOutcome = std::variant<outcome::RunThrough, outcome::Short, outcome::Overrun>;

// Leaving an edge over `from`: where a train goes on. A turnout without legs
// has nowhere to lead and makes its node a dead end.
StepChoice choose_next(const LayoutIndex &index, const RouteContext &route, EndRef from);
// `choose_next` with the trailing rules applied; outcomes appended. None:
// the walk stops.
std::optional<EndRef> next_step(const LayoutIndex &index, const RouteContext &route, EndRef from,
                                std::vector<PathOutcome> &outcomes);

// The steps a train covers, rear first. `front_mm` is the front's distance
// from the entry end of the last step, `rear_mm` the rear's from the entry
// end of the first step, both in the step's running direction. Never empty.
struct Path {
    std::deque<PathStep> steps;
    double front_mm = 0;
    double rear_mm = 0;
    bool operator==(const Path &) const = default;
    // Without the temporary of std::swap, whose moved-from deque allocates.
    friend void swap(Path &a, Path &b) noexcept {
        a.steps.swap(b.steps);
        std::swap(a.front_mm, b.front_mm);
        std::swap(a.rear_mm, b.rear_mm);
    }

    // One step with both ends at `pos_mm` along the step's running direction.
    static Path at(std::size_t edge, bool reversed, double pos_mm);

    // Moves the front on by `d` mm (clamped to ≥ 0); the distance moved.
    double advance_front(double d, const LayoutIndex &index, const RouteContext &route,
                         std::vector<PathOutcome> &outcomes);
    // Moves the rear back by `d` mm behind a fixed front; the distance moved.
    double extend_rear(double d, const LayoutIndex &index, const RouteContext &route,
                       std::vector<PathOutcome> &outcomes);
    // Drop what the train has left after its front advanced, or its rear was
    // extended, by `m` mm. The steps dropped are appended to `dropped`, when
    // given, in the order they went.
    void trim_rear(double m, const LayoutIndex &index, std::vector<PathStep> *dropped = nullptr);
    void trim_front(double m, const LayoutIndex &index, std::vector<PathStep> *dropped = nullptr);

    // Moves both ends `d` mm (> 0) towards the front, or towards the rear,
    // when neither leaves its step, as `advance_front` and `trim_rear` (or
    // `extend_rear` and `trim_front`) would: what most ticks of a running
    // train do, without the walks. False, and nothing moved, when an end
    // would leave its step.
    bool shift_within_steps(double d, bool forward, const LayoutIndex &index);

    double length(const LayoutIndex &index) const;
    IndexedPos front_pos(const LayoutIndex &index) const;
    // Points out of the train's rear.
    IndexedPos rear_pos(const LayoutIndex &index) const;
    // Stretches from `from` to `to` mm behind the front, front first. A point
    // (from = to) gives one zero-length stretch, on the step nearer the front
    // when it lies on a joint.
    std::vector<EdgeInterval> intervals_between(const LayoutIndex &index, double from,
                                                double to) const;
    // The same into `out`, its memory reused.
    void intervals_between(const LayoutIndex &index, double from, double to,
                           std::vector<EdgeInterval> &out) const;
    // The one stretch of `intervals_between(index, d, d)`, if any.
    std::optional<EdgeInterval> interval_at(const LayoutIndex &index, double d) const;
    // The path runs through the node between two of its steps.
    bool passes_node(const LayoutIndex &index, std::size_t node) const;
};

// A path step with its edge's length as the index has it.
struct MeasuredStep {
    PathStep step;
    double length_mm = 0;
    bool operator==(const MeasuredStep &) const = default;
};

// `intervals_between(index, from, to, out)` of a path with these ends whose
// steps, rear first, are `steps`: the same stretches.
void intervals_of(std::span<const MeasuredStep> steps, double front_mm, double rear_mm, double from,
                  double to, std::vector<EdgeInterval> &out);

// Two stretch lists share track, or touch one of the groups (fouling areas)
// on different edges of it.
bool intervals_clash(std::span<const EdgeInterval> a, std::span<const EdgeInterval> b,
                     std::span<const std::vector<EdgeInterval>> groups);

// A turntable bridge turned by `angle_deg` (counter-clockwise) about its
// centre while the table turns; vehicles on its edge turn with it.
struct TurnedTable {
    Vec2 centre;
    std::size_t edge = 0;
    double angle_deg = 0;
    bool operator==(const TurnedTable &) const = default;
};

// The point `d` mm behind the front of a path, the distance clamped to the
// path, turned with a turning table, rounded to 0.01 mm; none when the path
// gives no stretch there.
std::optional<Vec3> point_behind_front(const Path &path, const LayoutIndex &index,
                                       const Layout &layout, double d,
                                       std::span<const TurnedTable> turned = {});
std::vector<Vec3> points_behind_front(const Path &path, const LayoutIndex &index,
                                      const Layout &layout, std::span<const double> distances,
                                      std::span<const TurnedTable> turned = {});

// The points a source gives for first … last (inclusive), rounded to 0.1 mm;
// indices without a point are skipped.
template <class Source>
std::vector<Vec3> rounded_points(std::size_t first, std::size_t last, Source &&source);

// Round half away from zero to a multiple of 1 / `per_unit`.
inline double round_to(double v, double per_unit) {
    return std::round(v * per_unit) / per_unit;
}

template <class Source>
std::vector<Vec3> rounded_points(std::size_t first, std::size_t last, Source &&source) {
    std::vector<Vec3> out;
    if (first > last)
        return out;
    for (std::size_t i = first;; ++i) {
        std::optional<Vec3> p = source(i);
        if (p)
            out.push_back({round_to(p->x, 10), round_to(p->y, 10), round_to(p->z, 10)});
        if (i == last)
            break;
    }
    return out;
}

} // namespace cv::sim
