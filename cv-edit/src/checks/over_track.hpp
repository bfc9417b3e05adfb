#pragma once
// Where one track lies over another in plan: centre lines closer than half
// the track spacing along more than a quarter of it, or crossing. Worked out from the
// track's shape alone (kept with the crossings in plan); the heights decide
// on each run what it is: at one level it is track laid over track (the
// finding "over_track"), apart it is track stacked over track, whose room
// the clearance check and the design rules measure (a helix's turns).

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "checks/grade_parts.hpp"
#include "cv/layout/issue.hpp"

namespace cv {
struct Layout;
namespace tracklib {
class Library;
}
} // namespace cv

namespace cv::edit::over_track {

// The check group of track laid over track at one level.
inline constexpr std::string_view kCheck = "over_track";

// A place on each of two edges, nominal mm from their ends A.
struct Place {
    double along_a_mm = 0, along_b_mm = 0;
    bool operator==(const Place &) const = default;
};

// Two edges of different pieces, not joined, whose centre lines come within
// `reach_mm` of each other (half the larger track spacing of their systems)
// along more than half of `reach_mm` of either, or cross. Only the points
// beside the other track count, not those beyond its end: a loose end comes
// up to the side of other track. Edges joined by a short way of track (the
// track beyond a turnout's two legs) come close by their nature, and count
// only where they cross (`near_way`).
struct Stretch {
    std::size_t a = 0, b = 0; // edge positions, a < b
    double reach_mm = 0;
    bool crosses = false;  // the centre lines cross away from the edges' ends
    bool parallel = false; // within 20° of each other where they are closest
    bool near_way = false; // joined by a short way of track: counts only where it crosses
    Place closest;
    std::vector<Place> places; // each sample of either edge within reach of the other
    bool operator==(const Stretch &) const = default;
};

// Every stretch of the layout, by (a, b). `hits` are the layout's crossings
// in plan (`plan_hits`). With `focus` (one flag per edge) only pairs with a
// flagged edge are looked at.
std::vector<Stretch> stretches(const Layout &l, const tracklib::Library &lib,
                               const std::vector<grade_check::PlanHit> &hits, std::span<const char> focus = {});

// The place of a stretch with the least height between the tracks, and that
// height (rail height of a minus that of b).
struct Lowest {
    Place at;
    double dz_mm = 0;
};
Lowest lowest(const Layout &l, const Stretch &s);

// Rail heights closer than this (mm) are one level: what is more is a
// height between the tracks, whose room the clearance check measures.
inline constexpr double kOneLevelMm = 1;
inline bool at_one_level(const Lowest &low) { return std::abs(low.dz_mm) < kOneLevelMm; }

// "p12 lies over p3 at (188, 78)" (the later piece over the earlier, at the
// later one's place) or "p12 crosses p3 at (500, 0) without a crossing
// piece", an error, once per pair of pieces, for the stretches at one level.
std::vector<Issue> level_issues(const Layout &l, std::span<const Stretch> found);

} // namespace cv::edit::over_track
