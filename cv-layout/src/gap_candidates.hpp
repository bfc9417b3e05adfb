#pragma once
// The open ends a near-gap search compares, and the test of one pair of
// them: shared by the whole search and the one that follows edits, so that
// both answer alike to the last bit.

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "open_ends.hpp"

namespace cv {

struct GapCandidate {
    EdgeEnd end;
    EndPose pose;
    std::size_t edge; // the first edge with the end's id, which the end is on
};

// The open ends with an edge and a pose, in `open_end_nodes` order.
inline std::vector<GapCandidate> gap_candidates(const OpenEnds &ends) {
    std::vector<GapCandidate> cands;
    for (std::string_view n : ends.nodes()) {
        auto oe = ends.open_end_on(n);
        if (!oe || !oe->edge)
            continue;
        auto pose = ends.pose_on(oe->end, *oe->edge);
        if (!pose)
            continue;
        cands.push_back({std::move(oe->end), *pose, *oe->edge});
    }
    return cands;
}

// The gap between ends at `a` and `b`, `a` the earlier candidate, when
// they are near enough, face each other and lie at about one height.
inline std::optional<NearGap> gap_between(const EdgeEnd &a_end, const EndPose &a, const EdgeEnd &b_end,
                                          const EndPose &b) {
    double dist = std::hypot(a.x - b.x, a.y - b.y);
    double angle = std::abs(heading_diff(a.heading, b.heading + 180));
    double dz = std::abs(a.z - b.z);
    if (!(dist < kGapMaxDistanceMm && angle < kGapMaxAngleDeg && dz < kGapMaxHeightMm))
        return std::nullopt;
    return NearGap{a_end, b_end, dist, angle, dz, {(a.x + b.x) / 2, (a.y + b.y) / 2}};
}

} // namespace cv
