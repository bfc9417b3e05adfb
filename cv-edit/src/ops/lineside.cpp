/*
 * Turns a distance along a track run into a sign standing beside the track. place_on_run does the
 * geometry: it finds the step holding the distance, takes the pose on that edge and shifts it
 * sideways. whistle_board_at first converts an offset on one edge into a run distance, while
 * km_post_at steps through the whole run at a fixed spacing.
 */
#include "ops/lineside.hpp"

#include <algorithm>
#include <cmath>

namespace cv::edit::lineside {
namespace {

constexpr double kBoundary = 1e-9; // a distance on a step boundary takes the earlier step

// The floor of 1 keeps a zero or negative scale out of the divisions below.
double scale_of(const Layout &l) {
    return std::max(l.settings.limits().scale, 1.0);
}

// The same run travelled the other way. Steps and nodes swap order, each step flips its direction,
// and a position p becomes length minus p: 0, 100, 250 turns into 0, 150, 250.
TrackRun reversed(const TrackRun &run) {
    TrackRun out;
    const double len = run.total_mm();
    for (auto it = run.steps.rbegin(); it != run.steps.rend(); ++it)
        out.steps.push_back({it->edge, !it->forward});
    out.nodes.assign(run.nodes.rbegin(), run.nodes.rend());
    for (auto it = run.along_mm.rbegin(); it != run.along_mm.rend(); ++it)
        out.along_mm.push_back(len - *it);
    return out;
}

} // namespace

// At 1:160 this gives 2610 / 160, about 16.3 mm.
double sign_offset_mm(const Layout &l) {
    return 30.0 * 87.0 / scale_of(l);
}

double km_spacing_mm(const Layout &l) {
    return 1149.4252873563219 * 87.0 / scale_of(l);
}

std::optional<Building> place_on_run(const Layout &l, const TrackRun &run, double distance,
                                     bool right, std::string_view kit) {
    if (run.along_mm.size() < 2)
        return std::nullopt;
    const std::size_t steps = std::min(run.steps.size(), run.along_mm.size() - 1);
    std::size_t i = 0;
    // With boundaries at 0, 100 and 250, distance 100 belongs to the first step and 101 to the
    // second. The negated test also sends a distance that is not a number past the last step, so
    // it yields no sign.
    while (i < steps && !(distance <= run.along_mm[i + 1] + kBoundary))
        ++i;
    if (i == steps)
        return std::nullopt;
    const Edge *e = edge_by_id(l, run.steps[i].edge);
    if (!e)
        return std::nullopt;
    double c = distance - run.along_mm[i];
    // pose_at counts from the edge's own start, so a step run backwards is measured from its far
    // end: 30 mm into a 150 mm edge is 120.
    if (!run.steps[i].forward)
        c = e->length_mm - c;
    const Pose p = e->pose_at(c);
    const double run_heading = run.steps[i].forward ? p.heading : p.heading + 180.0;
    // The direction `a` points to the left of travel, so a negative distance lands on the right.
    // The heading is the same on both sides.
    const double d = right ? -sign_offset_mm(l) : sign_offset_mm(l);
    const double a = run_heading + 90.0;
    const double rad = deg_to_rad(a);
    double heading = std::fmod(a, 360.0);
    if (heading < 0)
        heading += 360.0;
    if (heading >= 360.0) // fmod of a tiny negative angle plus 360
        heading = 0.0;
    Building b;
    b.maker = "DB";
    b.part_no = std::string(kit);
    b.pos = {p.pos.x + d * std::cos(rad), p.pos.y + d * std::sin(rad)};
    b.heading = heading;
    return b;
}

std::optional<Building> whistle_board_at(const Layout &l, std::string_view edge_id, double offset,
                                         bool left) {
    std::optional<TrackRun> run = grade::run_of_edge(l, edge_id);
    if (!run)
        return std::nullopt;
    const Edge *e = edge_by_id(l, edge_id);
    if (!e)
        return std::nullopt;
    const auto step = std::find_if(run->steps.begin(), run->steps.end(),
                                   [edge_id](const RunStep &s) { return s.edge == edge_id; });
    const auto i = static_cast<std::size_t>(step - run->steps.begin());
    if (step == run->steps.end() || i >= run->along_mm.size())
        return std::nullopt;
    double s = run->along_mm[i] + (step->forward ? offset : e->length_mm - offset);
    // For the right side the run is turned round and the sign set on its left, which also turns
    // its heading by 180 degrees. The distance is mirrored to match: 100 on a 250 mm run becomes
    // 150. It must be computed before `run` is replaced.
    if (!left) {
        s = run->total_mm() - s;
        run = reversed(*run);
    }
    return place_on_run(l, *run, s, false, "whistle-board");
}

std::vector<Building> km_post_at(const Layout &l, std::string_view edge_id, bool right) {
    std::vector<Building> out;
    const std::optional<TrackRun> run = grade::run_of_edge(l, edge_id);
    if (!run)
        return out;
    const double len = run->total_mm();
    const double k = km_spacing_mm(l);
    for (std::size_t n = 0; n < kMaxKmBoards; ++n) {
        // The first board stands half a spacing in, so at 1:87 they come at about 575, 1724 and
        // 2874 mm. A run no longer than half a spacing gets none.
        const double s = (static_cast<double>(n) + 0.5) * k;
        if (!(s < len))
            break;
        if (auto b = place_on_run(l, *run, s, right, "km-post"))
            out.push_back(std::move(*b));
    }
    return out;
}

} // namespace cv::edit::lineside
