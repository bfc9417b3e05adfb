/*
 * The piece trial and the small lookups that an oval generator is built from. fit_piece works on
 * the caller's Builder: it lets a callback lay a piece, tests the new open end with heads_along
 * and takes the piece back when the heading is wrong. The other functions are pure: they read a
 * turnout list or a part definition and answer nullopt when nothing matches.
 */
#include "ops/oval.hpp"

#include <cmath>

#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::edit::oval {

namespace {

bool heads_along(const Layout &l, const std::optional<EdgeEnd> &open, std::span<const double> headings) {
    if (!open)
        return false;
    const std::optional<EndPose> pose = end_pose(l, *open);
    if (!pose)
        return false;
    for (double h : headings) {
        // fmod leaves a value between -360 and 360, and one correction brings it into (-180, 180].
        // A heading of 359.8 against 0 gives 359.8, then -0.2, which counts as along.
        double d = std::fmod(pose->heading - h, 360.0);
        if (d <= -180.0)
            d += 360.0;
        else if (d > 180.0)
            d -= 360.0;
        if (std::abs(d) < 0.5)
            return true;
    }
    return false;
}

} // namespace

Result<bool> fit_piece(Builder &b, std::string_view part_no, std::span<const double> headings,
                       const AddNextPiece &add_next_piece) {
    const std::optional<EdgeEnd> before = b.open;
    for (bool turn : {true, false}) {
        CV_ASSIGN_OR_RETURN(std::string id, add_next_piece(b, part_no, turn));
        if (heads_along(b.layout, b.open, headings))
            return true;
        // The undo mirrors what the callback records: the piece in the layout, its id in the set
        // and at the back of `placed`. A callback that appended more than one id would leave the
        // list out of step.
        auto undone = delete_piece(b.layout, id);
        if (!undone.ok())
            return undone.take_error();
        b.placed_set.erase(id);
        if (!b.placed.empty())
            b.placed.pop_back();
        // The second try must start from the same end as the first, since the callback attaches at
        // `open`.
        b.open = before;
    }
    return false;
}

std::optional<TurnoutCandidate> nearest_turnout(std::span<const TurnoutCandidate> candidates, double length_mm) {
    const TurnoutCandidate *best = nullptr;
    for (const TurnoutCandidate &c : candidates) {
        if (!c.right)
            continue;
        if (!best) {
            best = &c;
            continue;
        }
        const double d = std::abs(c.straight_mm - length_mm);
        const double best_d = std::abs(best->straight_mm - length_mm);
        // The angle decides only between distances that are exactly equal as doubles. A full tie
        // keeps the earlier candidate.
        if (d < best_d || (d == best_d && c.diverging_deg > best->diverging_deg))
            best = &c;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<tracklib::Road> straight_road(std::span<const tracklib::Road> roads) {
    for (const tracklib::Road &r : roads)
        if (r.name == "straight")
            return r;
    return std::nullopt;
}

std::optional<std::size_t> port_rank(std::span<const tracklib::PointDef> points, std::size_t index) {
    if (index >= points.size() || !points[index].connect)
        return std::nullopt;
    // With connection flags yes, no, yes, point 2 gets rank 1, because the point between is not
    // counted.
    std::size_t rank = 0;
    for (std::size_t i = 0; i < index; ++i)
        if (points[i].connect)
            ++rank;
    return rank;
}

std::string not_closed(std::string_view reason) { return "the oval does not close: " + std::string(reason); }

} // namespace cv::edit::oval
