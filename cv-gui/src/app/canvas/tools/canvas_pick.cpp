/*
 * Measures and filters candidates for the canvas's nearest searches. Scores and distances come
 * back as optionals, so an unsuitable candidate drops out without a special distance value. The
 * board and side tests only accept or reject.
 */
#include "app/canvas/tools/canvas_pick.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/canvas/view/picks.hpp"
#include "cv/layout/layers.hpp"

namespace cv::gui::canvas_pick {

bool nearer_in_total_order(double a, double b) {
    return view::nearer(a, b);
}

void nearest_node_step(const Layout &l, Vec2 p, Nearest<std::string> &best,
                       const std::optional<std::string> &node) {
    if (!node)
        return;
    if (std::optional<double> d = node_distance(l, *node, p))
        offer(best, *d, *node);
}

std::optional<double> open_end_score(const OpenEndCandidate &end, const PickParams &params) {
    const Vec2 rel = params.pointer - end.pos;
    const double d = rel.length();
    const double h = end.heading_deg * std::numbers::pi / 180.0;
    const Vec2 u = Vec2{std::cos(h), std::sin(h)} * params.look_ahead_mm;
    const double uu = u.x * u.x + u.y * u.y;
    // `t` is the pointer's projection on the look-ahead segment, held to its ends. A zero
    // look-ahead skips the division and leaves `t` at 0, the end itself.
    double t = 0;
    if (uu > 0)
        t = std::clamp((rel.x * u.x + rel.y * u.y) / uu, 0.0, 1.0);
    const double v = Vec2::distance(end.pos + u * t, params.pointer);
    double score;
    // With 0.5 mm pixels the near zone is 24 mm: an end 20 mm away scores 10 and beats a segment
    // passing at 12.
    if (d <= 48.0 * params.pixel_mm)
        score = d * 0.5;
    else if (v <= params.reach_mm)
        score = v;
    else
        return std::nullopt;
    if (!std::isfinite(score))
        return std::nullopt;
    return score;
}

std::optional<double> node_distance(const Layout &l, std::string_view node, Vec2 pointer) {
    const Node *n = node_by_id(l, node);
    if (!n)
        return std::nullopt;
    return Vec2::distance(n->pos.xy(), pointer);
}

} // namespace cv::gui::canvas_pick

namespace cv::gui::shapes {

bool board_pickable(const Layout &l, std::size_t board) {
    const LevelKey key = board_level(l, board);
    if (layer_hidden(l, key))
        return false;
    return !layer_locked(l, key);
}

bool near_side(double limit, std::span<const Vec2> points, std::size_t n, std::size_t i, double d) {
    // Written as a negation so that a NaN distance is rejected too.
    if (!(d <= limit))
        return false;
    // Wraps the last side: with n = 4, side 3 runs to point 0.
    const std::size_t j = (i + 1) % n;
    return Vec2::distance(points[i], points[j]) > 1e-6;
}

} // namespace cv::gui::shapes
