/*
 * Marks a distance along a polyline by turning the line's direction there into a screen stroke
 * across it, with a ring at the point.
 */
#include "ui/canvas/plan_marks.hpp"

#include <cmath>

#include "cv/layout/terrain/outline.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui::view {

void mark_along(ui::Painter &painter, const std::vector<Vec2> &line, double distance) {
    const std::vector<double> lengths = geom::cumulative_lengths(line);
    const auto [at, d] = geom::point_at_distance(line, lengths, distance);
    const ImVec2 p = painter.to_screen(at);
    ImVec2 n(0, 10);
    const double len = std::hypot(d.x, d.y);
    // A direction of (3, 4) has length 5 and gives (-8, 6), ten long; one near zero keeps the
    // upright default and avoids the division.
    if (len > 1e-6)
        n = ImVec2(static_cast<float>(-d.y / len * 10), static_cast<float>(d.x / len * 10));
    constexpr ImU32 violet = ui::rgba(124, 58, 237);
    painter.line(ImVec2(p.x - n.x, p.y - n.y), ImVec2(p.x + n.x, p.y + n.y), {2.0f, violet});
    painter.ring(p, 3.5f, {1.5f, violet});
}

} // namespace cv::gui::view
