#pragma once
// The grade model: a track run's height profile with its level stretches
// round turnouts, shape-preserving slopes fitted through it and written back
// to the layout, grades set along runs and paths, and the stretches of an
// edge that remain after others are taken away (the tunnel stretches after
// the portals' shifts). Distances are mm along the run or the edge; a slope
// is height per mm along the run.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"

namespace cv::grade {

struct RunPoint {
    std::optional<double> tangent;    // of the node's height lock
    std::optional<std::size_t> blend; // first vertical blend whose span holds the point
    std::string node;
    double distance_mm = 0;
    double z_mm = 0; // the node's height; 0 when the layout lacks the node
    bool locked = false;
    bool operator==(const RunPoint &) const = default;
};

// The span of a vertical blend along the run.
struct BlendSpan {
    double start_mm = 0;
    double end_mm = 0;
};

// (start, end) along an edge, start before end.
using Stretch = std::pair<double, double>;

// One point per (node, distance) pair, up to the shorter list. A blend
// holds a distance within its span widened by 1e-6 mm each way.
std::vector<RunPoint> profile_points(const Layout &l, const std::vector<std::string> &nodes,
                                     const std::vector<double> &distances,
                                     const std::vector<BlendSpan> &blends);

// Per edge, its stretches minus its removals, sorted by start (stable);
// pieces of 1e-6 mm or less are dropped. Pairs up to the shorter list.
std::vector<std::vector<Stretch>>
subtract_stretches(const std::vector<std::vector<Stretch>> &stretches,
                   const std::vector<std::vector<Stretch>> &removals);

// A stretch of a run held level round one or more turnouts.
struct TurnoutBlend {
    std::vector<std::string> turnouts;
    double start_mm = 0;
    double end_mm = 0;
    double z = 0;
    bool operator==(const TurnoutBlend &) const = default;
};

// A run with one point per node and its level stretches, sorted by start
// and not overlapping. `points[i].blend` indexes `blends`.
struct RunProfile {
    TrackRun run;
    std::vector<RunPoint> points;
    std::vector<TurnoutBlend> blends;
    bool operator==(const RunProfile &) const = default;

    // The blend's height for a point in a blend, else the point's own.
    double effective_z(std::size_t i) const;
    // The smaller vertical radius (mm) of the two segments meeting at point
    // i; infinite when straight or without segments. `slopes` from `fit_slopes`.
    double min_vertical_radius_at(const std::vector<double> &slopes, std::size_t i) const;
    // Height of the fitted curve at a distance, held at the end heights outside.
    double height_at(const std::vector<double> &slopes, double distance_mm) const;
};

// The layout's blend length: `blend_mm`, else 50 mm at 1:87 (scaled by
// 87 / scale, without a lower bound on the scale).
double blend_length_mm(const Layout &l);

std::vector<TurnoutBlend> turnout_blends(const Layout &l, const TrackRun &run, double blend_mm);
RunProfile run_profile(const Layout &l, const TrackRun &run, bool with_blends);
inline RunProfile run_profile_blended(const Layout &l, const TrackRun &run) {
    return run_profile(l, run, true);
}
// `run_profile_blended` of each run, the layout indexed once for all of them.
std::vector<RunProfile> run_profiles_blended(const Layout &l, const std::vector<TrackRun> &runs);
// The same as far as the points' effective heights, `fit_slopes` and the
// vertical radii go, in time that does not grow with the turnouts a run
// meets: the blends list no turnouts, blends equal in stretch and height are
// one (so a point's blend may have another index), and `run` is left empty.
std::vector<RunProfile> run_height_profiles(const Layout &l, const std::vector<TrackRun> &runs);
// The same with the layout's first node and first edge of every id as the
// caller keeps them: a check that profiles a few runs after an edit need
// not index every node and edge for them.
std::vector<RunProfile> run_height_profiles(const Layout &l, const std::vector<TrackRun> &runs,
                                            const IdMap &first_node, const IdMap &first_edge);

// One slope per point, through the effective heights; blends keep slope 0
// and lock tangents are held.
std::vector<double> fit_slopes(const RunProfile &p);
// Shape-preserving (Fritsch–Carlson) slopes; a missing or unset `fixed`
// entry is free.
std::vector<double> monotone_slopes(const std::vector<double> &x, const std::vector<double> &z,
                                    const std::vector<std::optional<double>> &fixed);

// Writes the profile's heights to its nodes, to every edge end at a
// blended turnout's piece and, with the slopes, to the run's edges in their
// own direction.
void apply_run_profile(Layout &l, const RunProfile &p, const std::vector<double> &slopes);
RunProfile refit_run(Layout &l, const TrackRun &run);
// Refits every run that is not level, moving unlocked inner points onto
// their chord where they lie within `tolerance_mm` of it. Returns the
// number of edges refitted.
std::size_t refit_layout(Layout &l, double tolerance_mm);

// Sets the run linear between its anchors (ends, locked points, points in
// blends), with new end heights when given, then fits and writes slopes.
RunProfile set_run_grade(Layout &l, const TrackRun &run, std::optional<double> start_z,
                         std::optional<double> end_z);
// Indices of the anchors of a profile, ascending.
std::vector<std::size_t> regrade_anchors(const RunProfile &p);
// A run that took the height change of turnouts an edit moved.
struct BlendedRun {
    TrackRun run;
    std::string from; // the moved turnout of its steepest fade
    // What holds the other end of that fade: a turnout's id or a locked
    // node's id; none where the change is taken whole up to a free end.
    std::optional<std::string> held;
};
// After an edit moved level turnouts with their level stretches (turnout
// id → height change in mm), every other run that meets one of them takes
// the change at that stretch and lets it fade linearly along its length up
// to its next held point: a locked height, the level stretch of a turnout
// that did not move, or a run end that is no track end. A stretch up to a
// free track end takes the change whole; a moved turnout joined directly to
// one that did not move holds there. Only the runs' own nodes and edges are
// written. The runs other than `edited` that changed or met such a held
// turnout, in `track_runs` order.
std::vector<BlendedRun> blend_beyond(Layout &l, const std::vector<std::pair<std::string, double>> &moved,
                                     const TrackRun &edited);
// One steady grade from `start_z` to `end_z` along a path, level over its
// turnouts; locks its two end nodes and regrades every run it touches.
// Returns those runs. Fails, leaving the layout unchanged, when the path
// passes a turnout twice or has no track outside its turnouts to climb on.
Result<std::vector<TrackRun>> grade_path(Layout &l, const TrackRun &path, double start_z,
                                         double end_z);

} // namespace cv::grade
