/*
 * Splits lists of optional points into drawable runs, tests poses and outline edges against a
 * straight line, and replaces a profile's heights. The line tests split a point into a distance
 * along the line and one across it, both from the line's origin.
 */
#include "cv/layout/terrain/line_tests.hpp"

#include <algorithm>
#include <cmath>

namespace cv {

namespace terrain {

bool is_zero(const Handles &h) {
    return h.back.length() < 1e-9 && h.ahead.length() < 1e-9;
}

// Four points are the least: a triangle and its first point repeated.
bool is_closed_ring(const std::vector<Vec2> &p) {
    return p.size() >= 4 && Vec2::distance(p.front(), p.back()) < 1e-6;
}

// A missing entry ends a run, and a lone point is dropped: a, b, none, c, none, d, e gives a-b and
// d-e.
std::vector<RoadLine> point_runs(const std::vector<std::optional<Vec3>> &entries,
                                 RoadLineStyle style) {
    std::vector<RoadLine> out;
    RoadLine run{{}, style};
    auto close = [&] {
        if (run.points.size() > 1)
            out.push_back(run);
        run.points.clear();
    };
    for (const auto &e : entries) {
        if (e)
            run.points.push_back(*e);
        else
            close();
    }
    close();
    return out;
}

std::optional<double> pose_on_line(Vec2 p, double heading_deg, const TestLine &line) {
    double along = (p - line.origin).dot(line.along);
    double lateral = (p - line.origin).dot(line.across);
    double d = heading_diff(heading_deg, line.heading_deg);
    // The line may be met in either direction, hence the second range near 180 degrees.
    if (std::abs(lateral) <= 3 && std::abs(along) <= line.half_length &&
        (std::abs(d) < 15 || std::abs(d) > 165))
        return along;
    return std::nullopt;
}

} // namespace terrain

namespace geom {

std::optional<double> edge_line_crossing(const std::vector<Vec2> &o, std::size_t i,
                                         const TestLine &line) {
    if (i >= o.size())
        return std::nullopt;
    Vec2 a = o[i], b = o[(i + 1) % o.size()];
    double s0 = (a - line.origin).dot(line.across), s1 = (b - line.origin).dot(line.across);
    // Zero counts with the negative side, so a corner lying on the line is not counted by both its
    // edges when the outline passes through. It also keeps s0 - s1 from being 0.
    if ((s0 > 0) == (s1 > 0))
        return std::nullopt;
    double f = s0 / (s0 - s1);
    return (a + (b - a) * f - line.origin).dot(line.along);
}

} // namespace geom

// Drops points that sampling put there and nobody changed, and keeps edited ones. The old heights
// are needed for that comparison, so they are replaced last.
void set_profile_heights(Profile &p, std::vector<ProfilePoint> heights) {
    if (!p.sampled.empty()) {
        std::erase_if(heights, [&](const ProfilePoint &q) {
            bool sampled = std::any_of(p.sampled.begin(), p.sampled.end(),
                                       [&](double s) { return std::abs(q.at_mm - s) <= 0.5; });
            bool untouched = std::any_of(p.heights.begin(), p.heights.end(), [&](const ProfilePoint &h) {
                return std::abs(h.at_mm - q.at_mm) <= 1e-6 && std::abs(h.height_mm - q.height_mm) <= 1e-6;
            });
            return sampled && untouched;
        });
        p.sampled.clear();
    }
    p.heights = std::move(heights);
}

} // namespace cv
