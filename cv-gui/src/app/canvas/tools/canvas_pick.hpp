#pragma once
// The steps of the canvas's nearest searches, the pick scores of open ends
// and nodes, and the two tests the board and drawing tools pick with.
// Every search is a fold over its candidates with a best-so-far value; a
// step decides whether one candidate replaces it. Distances are plan mm
// and compared in the total order of doubles, so a tie keeps the
// candidate seen first.

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "cv/layout/layout.hpp"

namespace cv::gui::canvas_pick {

// The best candidate so far and its distance; a search starts it empty
// at an infinite distance.
template <class T> struct Nearest {
    double distance = std::numeric_limits<double>::infinity();
    std::optional<T> candidate;
    bool operator==(const Nearest &) const = default;
};

// A candidate of a search within a reach; a plate candidate also carries
// how far it turns from the plate (degrees).
template <class T> struct Candidate {
    T value;
    double distance = 0;
    double angle_deg = 0;
};

// Replaces the best when `d` is strictly nearer.
template <class T> void offer(Nearest<T> &best, double d, T value);

// A node by id at its plan distance from `p`; no id, or one no node has,
// leaves the best as it is.
void nearest_node_step(const Layout &l, Vec2 p, Nearest<std::string> &best,
                       const std::optional<std::string> &node);

// Considered only at most `limit` away and turned at most 90°.
template <class T>
void plate_candidate_step(double limit, Nearest<T> &best, Candidate<T> candidate) {
    if (candidate.distance <= limit && candidate.angle_deg <= 90.0)
        offer(best, candidate.distance, std::move(candidate.value));
}

// Considered only at most `limit` away.
template <class T>
void nearest_within_step(double limit, Nearest<T> &best, Candidate<T> candidate) {
    if (candidate.distance <= limit)
        offer(best, candidate.distance, std::move(candidate.value));
}

bool nearer_in_total_order(double a, double b);

template <class T> void offer(Nearest<T> &best, double d, T value) {
    if (!best.candidate || nearer_in_total_order(d, best.distance)) {
        best.distance = d;
        best.candidate = std::move(value);
    }
}

// An open end as the tools rate it: its node, where it lies (mm) and
// which way track would leave it (degrees).
struct OpenEndCandidate {
    std::string node;
    Vec2 pos;
    double heading_deg = 0;
};
// The pointer (mm), the look-ahead length (mm), the size of one screen
// pixel (mm) and the reach (mm).
struct PickParams {
    Vec2 pointer;
    double look_ahead_mm = 0;
    double pixel_mm = 1;
    double reach_mm = 0;
};
// Smaller is better. An end within 48 pixels scores half its distance;
// farther ones score how near their look-ahead segment passes, when that
// is within the reach; otherwise none.
std::optional<double> open_end_score(const OpenEndCandidate &end, const PickParams &params);
// The plan distance of the node from the pointer; none for an unknown id.
std::optional<double> node_distance(const Layout &l, std::string_view node, Vec2 pointer);

} // namespace cv::gui::canvas_pick

namespace cv::gui::shapes {

// Whether the board takes part in picking: its level is neither hidden
// nor locked. A locked board is still drawn.
bool board_pickable(const Layout &l, std::size_t board);

// Whether side i (from point i to point i + 1, the last back to 0) of an
// outline of n points counts for a point `d` mm from it: within the limit
// and longer than 1e-6 mm. n ≥ 1 and i < n.
bool near_side(double limit, std::span<const Vec2> points, std::size_t n, std::size_t i, double d);

} // namespace cv::gui::shapes
