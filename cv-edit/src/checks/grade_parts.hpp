#pragma once
// The grade and clearance checks in two parts: what the track's shape
// gives (kept between runs, checks/track_shape.hpp) and what its heights
// add on each run. Together they answer as `grade_issues` and
// `clearance_issues`.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <span>
#include <vector>

#include "cv/edit/grade_check.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/runs.hpp"

namespace cv::edit::over_track {
struct Stretch;
}
namespace cv::grade {
struct RunProfile;
}

namespace cv::edit::grade_check {

// Every point where two edges without a shared node cross in plan, each
// once, by (a, b, along a, along b) with a < b; distances in the edges'
// nominal lengths.
struct PlanHit {
    std::size_t a = 0, b = 0;
    double along_a_mm = 0, along_b_mm = 0;
};
std::vector<PlanHit> plan_hits(const Layout &l);
// What `plan_hits` samples of each edge, and the hits of each pair, kept for
// the next call: a move samples the edges it moved alone, and only the pairs
// with one of them are tested again. One caller at a time.
class PlanSampler {
public:
    PlanSampler();
    ~PlanSampler();
    PlanSampler(const PlanSampler &) = delete;
    PlanSampler &operator=(const PlanSampler &) = delete;

    // How many pairs of segments of edges sharing no node the last call
    // tested for a crossing.
    std::size_t tested() const;

    struct State;

private:
    friend std::vector<PlanHit> plan_hits(const Layout &l, PlanSampler &sampler);
    std::unique_ptr<State> state_;
};
// As `plan_hits(l)`, sampling anew only the edges changed since the last call.
std::vector<PlanHit> plan_hits(const Layout &l, PlanSampler &sampler);
// The hits of one pair folded into the one with the least height between
// the tracks, pairs in order.
std::vector<PlanCrossing> plan_crossings(const Layout &l, const std::vector<PlanHit> &hits);
// With the track over track of the shape (`over_track::stretches` of the
// same hits): where two tracks run together one above the other, the upper
// lies on its roadbed over the lower one all along, and the room under its
// roadbed is measured; a crossing of such a pair is not measured again, nor
// one of two tracks at one level (they are a finding of their own).
std::vector<TrackCrossing> track_crossings(const Layout &l, const tracklib::Library &lib,
                                           const std::vector<PlanHit> &hits,
                                           std::span<const over_track::Stretch> stretches);
std::vector<Issue> clearance_issues(const Layout &l, const tracklib::Library &lib,
                                    const std::vector<PlanHit> &hits,
                                    std::span<const over_track::Stretch> stretches);

// The track runs, each step's edge (the first with its id; none: the
// edge count) and the first edge of every id.
struct GradeRuns {
    std::vector<TrackRun> runs;
    std::vector<std::vector<std::size_t>> step_edges;
    IdMap first_edge;
};
GradeRuns grade_runs(const Layout &l);
// With the first edge of every id already known (as `grade_runs(l)` makes it).
GradeRuns grade_runs(const Layout &l, IdMap first_edge);
std::vector<Issue> grade_issues(const Layout &l, const GradeRuns &runs);
// What `grade_issues` finds before the vertical radii: the runs steeper
// than the limits, then the turnouts on a grade. `track` becomes the runs
// that are no guide lines, by number: those whose vertical radii count.
std::vector<Issue> slope_issues(const Layout &l, const GradeRuns &runs, std::vector<std::size_t> &track);
// The finding of a vertical radius below the least at a node, unplaced.
Issue vertical_radius_issue(const std::string &node, double r_mm, double least_mm);
// Calls `below` with each point of the profile whose vertical radius is
// below `least_mm`, in point order.
void vertical_radii(const grade::RunProfile &p, double least_mm,
                    const std::function<void(std::size_t point, double r_mm)> &below);

} // namespace cv::edit::grade_check
