#pragma once
// A placed bridge resolved on the track run that carries it.

#include <string>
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
};

} // namespace cv
