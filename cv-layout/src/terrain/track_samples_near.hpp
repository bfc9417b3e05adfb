#pragma once
// Track samples of only the track that can come near a part of the plan:
// the readers that look at one road or one line need not sample every
// piece of a large layout. mm throughout.

#include <vector>

#include "cv/layout/terrain/track_samples.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

// An axis-aligned box in the plan.
struct PlanBox {
    Vec2 lo, hi;
};
// The box around `points` grown by `margin` on every side.
PlanBox box_around(const std::vector<Vec2> &points, double margin);

// `track_samples` (l, spacing) with the list of every edge that lies wholly
// outside `box` left empty. An edge of length L from A to B never leaves
// the box around A and B grown by L / 2, which is what is tested.
std::vector<std::vector<TrackSample>> track_samples_near(const Layout &l, double spacing_mm,
                                                         const PlanBox &box);

} // namespace cv
