#pragma once
// Where one track passes over another, and the free height there.

#include <cstddef>
#include <vector>

#include "cv/layout/issue.hpp"

namespace cv {
struct Layout;
namespace tracklib {
class Library;
}
} // namespace cv

namespace cv::edit::grade_check {

// Two edges crossing in plan; distances in the edges' nominal lengths.
struct PlanCrossing {
    std::size_t a = 0;
    double along_a_mm = 0;
    std::size_t b = 0;
    double along_b_mm = 0;
    double dz_mm = 0; // rail height of a minus that of b
    bool operator==(const PlanCrossing &) const = default;
};

// A crossing seen from the upper track.
struct TrackCrossing {
    std::size_t upper = 0;
    double along_mm = 0;
    std::size_t lower = 0;
    double clear_under_deck_mm = 0;
    double clear_under_roadbed_mm = 0;
    double max_support_mm = 0;
    bool operator==(const TrackCrossing &) const = default;
};

// One crossing per pair of edges that do not share a node: where they cross
// with the least height between them when they cross more than once.
std::vector<PlanCrossing> plan_crossings(const Layout &l);
// Where one track passes over another: the crossings whose height
// difference is not negligible, and where two tracks run together one
// above the other (a helix's turns), the place with the least room, the
// upper lying on its roadbed there. Tracks at one level are not here.
std::vector<TrackCrossing> track_crossings(const Layout &l, const tracklib::Library &lib);
// The check "clearance": too little room under a crossing track (Error),
// or room only for a support thinner than the roadbed (Info).
std::vector<Issue> clearance_issues(const Layout &l, const tracklib::Library &lib);
// The check "grade": runs steeper than the warning or the maximum grade,
// then turnouts on a grade they do not allow. Guide lines of the car
// system are left out.
std::vector<Issue> grade_issues(const Layout &l);

} // namespace cv::edit::grade_check
