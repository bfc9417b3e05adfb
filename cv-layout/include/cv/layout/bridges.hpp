#pragma once
// A placed bridge resolved on the track run that carries it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/control.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/scenery.hpp"

namespace cv {

struct BridgeSpan {
    Bridge bridge;
    TrackRun run;
    double start_mm = 0; // along the run
    double end_mm = 0;
    bool operator==(const BridgeSpan &) const = default;

    // Points from start to end every `step_mm` or less, both ends included;
    // the simulator view uses 20 mm, the editor 10 mm.
    std::vector<Vec3> sample(const Layout &l, double step_mm) const;
    // The pieces of edges under the span, in step order, each measured from
    // its edge's end A with from <= to.
    std::vector<Interval> edge_intervals(const Layout &l) const;

    // The bridge laid along the first run holding its edge: its full length
    // (at least 1 mm) centred on its offset, shifted inwards at the run's
    // ends, or the whole of a shorter run. None when no run or no edge has
    // the bridge's edge, or the edge's length is not a finite number >= 0.
    static std::optional<BridgeSpan> resolve(const Layout &l, const Bridge &b,
                                             const std::vector<TrackRun> &runs);
};

// One span per bridge that resolves, in the layout's order.
std::vector<BridgeSpan> bridge_spans(const Layout &l);
// Per edge in layout order, the (from, to) stretches from its end A that
// bridges cover; overlapping bridges give overlapping stretches.
std::vector<std::vector<std::pair<double, double>>> bridge_intervals(const Layout &l);
// "bridge<n>" for the smallest n >= 1 that no bridge has.
std::string next_bridge_id(const Layout &l);

} // namespace cv
