/*
 * Works out names, rectangle fields, corner heights, free sides and fill for a shape's rows from
 * the arguments alone, with no editor state. `rectangle_of` is the gate for the rest of the
 * geometry: `corner_name` and `side_name` use positions only when it succeeds and fall back to
 * numbers otherwise. The height and side helpers change the caller's list in place.
 */
#include "app/plan_objects/shape_rows.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>


namespace cv::gui::shape_rows {

namespace {

constexpr double kTolerance = 1e-6;

struct Box {
    double x0, y0, x1, y1;
    Vec2 middle() const { return Vec2{(x0 + x1) / 2, (y0 + y1) / 2}; }
};

Box box_of(std::span<const Vec2> points) {
    // Limits start inverted so that the first point sets all four. With no points the box stays
    // inverted; the callers here pass `rectangle_of` first and so have four.
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const Vec2 &p : points) {
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

} // namespace

std::optional<Rect> rectangle_of(std::span<const Vec2> points) {
    if (points.size() != 4)
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 a = points[i], b = points[(i + 1) % 4];
        // Written as a negated "less than" so that a NaN coordinate fails the test and gives no
        // rectangle.
        if (!(std::abs(b.x - a.x) < kTolerance || std::abs(b.y - a.y) < kTolerance))
            return std::nullopt;
    }
    const Box b = box_of(points);
    return Rect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
}

std::vector<Vec2> corners_of(const Rect &r) {
    return {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.depth}, {r.x, r.y + r.depth}};
}

Name corner_name(std::span<const Vec2> outline, std::size_t corner) {
    if (!rectangle_of(outline) || corner >= outline.size())
        return {"shape-corner-n", static_cast<double>(corner + 1)};
    // For a rectangle from (0, 0) to (100, 50) the middle is (50, 25), so corner (100, 50) is
    // front right.
    const Vec2 c = box_of(outline).middle(), p = outline[corner];
    const bool front = p.y > c.y, left = p.x < c.x;
    if (front)
        return {left ? "shape-corner-front-left" : "shape-corner-front-right", 0};
    return {left ? "shape-corner-back-left" : "shape-corner-back-right", 0};
}

Name side_name(std::span<const Vec2> outline, std::size_t side) {
    if (!rectangle_of(outline) || side >= outline.size())
        return {"shape-side-n", static_cast<double>(side + 1)};
    const Vec2 c = box_of(outline).middle();
    const Vec2 a = outline[side], b = outline[(side + 1) % outline.size()];
    const Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // The longer extent tells a front or back side from a left or right one, since a side may be
    // up to 1e-6 mm off its axis.
    if (std::abs(b.x - a.x) > std::abs(b.y - a.y))
        return {mid.y > c.y ? "shape-side-front" : "shape-side-back", 0};
    return {mid.x < c.x ? "shape-side-left" : "shape-side-right", 0};
}

void fit_heights(std::vector<std::optional<double>> &heights, std::size_t corners) {
    heights.resize(corners);
}

void set_corner_height(std::vector<std::optional<double>> &heights, std::size_t corners,
                       std::size_t corner, double z) {
    fit_heights(heights, corners);
    if (corner < heights.size())
        heights[corner] = z;
}

void reset_corner_height(std::vector<std::optional<double>> &heights, std::size_t corners,
                         std::size_t corner) {
    fit_heights(heights, corners);
    if (corner < heights.size())
        heights[corner].reset();
    // Emptied only after the reset, so a list of nothing but unset entries is not kept.
    if (std::none_of(heights.begin(), heights.end(), [](const auto &h) { return h.has_value(); }))
        heights.clear();
}

void set_side_free(std::vector<std::size_t> &free_sides, std::size_t side, bool free) {
    // Taken out first in both cases: that alone switches the side off, and it keeps switching on
    // from adding a repeat.
    std::erase(free_sides, side);
    if (free) {
        free_sides.push_back(side);
        std::sort(free_sides.begin(), free_sides.end());
        free_sides.erase(std::unique(free_sides.begin(), free_sides.end()), free_sides.end());
    }
}

bool edge_rows_shown(const Board &b) {
    return b.outline.size() <= kMostEdgeCorners || !b.edge_profile.empty();
}

bool board_choice_enabled(const Layout &l, const shapes::ShapeRef &shape) {
    if (shape.first == Selection::Kind::Board)
        return shape.second < l.boards.size();
    if (shape.first != Selection::Kind::Drawing || shape.second >= l.drawings.size())
        return false;
    const Drawing &d = l.drawings[shape.second];
    return d.closed && d.points.size() > 2;
}

std::optional<double> thickness_from(double value) {
    if (value > 0)
        return value;
    return std::nullopt;
}

Drawing with_fill(Drawing d, bool on) {
    if (on)
        d.fill = std::array<std::uint8_t, 3>{170, 170, 180};
    else
        d.fill.reset();
    return d;
}

std::string fill_merge_key(std::size_t drawing) {
    // The index is part of the key, so colour choices on two drawings get different keys.
    return fmt::format("drawing fill {}", drawing);
}

} // namespace cv::gui::shape_rows
