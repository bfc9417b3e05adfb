/*
 * Pairs each open end of the given edges with the nearest open end of the other edges within a
 * tolerance, and gives the distance and the angle by which the two miss facing each other.
 */
#include "cv/edit/join.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "cv/layout/join.hpp"
#include "open_end_index.hpp"

namespace cv::edit::join {

// The result lies above -180 and up to 180: 190 gives -170, and -180 gives 180.
double normalise(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r <= -180.0)
        r += 360.0;
    else if (r > 180.0)
        r -= 360.0;
    return r;
}

std::vector<command::EndPair> close_end_pairs(const Layout &l, const std::set<std::string> &edges,
                                              double tolerance_mm) {
    std::vector<command::EndPair> out;
    if (edges.empty())
        return out;
    struct Open {
        EdgeEnd end;
        EndPose pose;
        bool ours = false;
    };
    const std::vector<std::string> nodes = open_end_nodes(l);
    const detail::OpenEndIndex index(l, nodes);
    std::vector<Open> open;
    // A node may be listed twice (a track end and a turnout); it is one end.
    std::unordered_set<std::string_view> seen;
    for (const std::string &n : nodes) {
        if (!seen.insert(n).second)
            continue;
        auto end = index.open_end_at(n);
        if (!end)
            continue;
        auto pose = index.end_pose(*end);
        if (!pose)
            continue;
        bool ours = edges.contains(end->edge);
        open.push_back({std::move(*end), *pose, ours});
    }
    for (const Open &mine : open) {
        if (!mine.ours)
            continue;
        const Open *best = nullptr;
        double best_d = 0;
        for (const Open &other : open) {
            if (other.ours)
                continue;
            double d = std::hypot(other.pose.x - mine.pose.x, other.pose.y - mine.pose.y);
            // Written as a negation so that a distance that is not a number is refused too.
            if (!(d <= tolerance_mm))
                continue;
            // On equal distances the first one found stays.
            if (!best || d < best_d) {
                best = &other;
                best_d = d;
            }
        }
        if (!best)
            continue;
        // Ends that meet head-on have opposite headings and give 0: 90 against 270 is 90 - 450 =
        // -360, so 0; against 260 it is 10.
        double angle = std::abs(normalise(mine.pose.heading - (best->pose.heading + 180.0)));
        out.push_back({mine.end, best->end, best_d, angle});
    }
    std::stable_sort(out.begin(), out.end(), [](const command::EndPair &a, const command::EndPair &b) {
        return a.distance_mm < b.distance_mm;
    });
    return out;
}

} // namespace cv::edit::join
