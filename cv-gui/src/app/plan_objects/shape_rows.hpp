#pragma once
// The decisions behind the shape panel's rows: which rows a board or a
// drawing shows, how corners and sides are named, and what a change of a
// row writes into the copy that becomes one edit command. Plan mm.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/canvas/tools/shapes.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui::shape_rows {

// An axis-parallel rectangle by its smallest corner and its size.
struct Rect {
    double x = 0, y = 0, width = 0, depth = 0;
    bool operator==(const Rect &) const = default;
};
// Exactly four corners whose every side, the closing one included, keeps
// x or y within 1e-6 mm; none otherwise, whatever corner comes first.
std::optional<Rect> rectangle_of(std::span<const Vec2> points);
// The corners from the top left, clockwise on the plan.
std::vector<Vec2> corners_of(const Rect &r);

// A message key and its number argument (0: none).
struct Name {
    std::string key;
    double n = 0;
    bool operator==(const Name &) const = default;
};
// A rectangle's corners and sides are named by where they lie from its
// middle (larger y is the front), any other outline's by number from 1.
Name corner_name(std::span<const Vec2> outline, std::size_t corner);
Name side_name(std::span<const Vec2> outline, std::size_t side);

// `edge_z_mm` brought to one entry per corner (new entries unset).
void fit_heights(std::vector<std::optional<double>> &heights, std::size_t corners);
// Corner `corner` given its own height.
void set_corner_height(std::vector<std::optional<double>> &heights, std::size_t corners,
                       std::size_t corner, double z);
// Corner `corner` back to the board's top; an empty list when none is left.
void reset_corner_height(std::vector<std::optional<double>> &heights, std::size_t corners,
                         std::size_t corner);
// Side `side` in or out of the free sides, kept ascending without repeats.
void set_side_free(std::vector<std::size_t> &free_sides, std::size_t side, bool free);

// The corner rows are offered for at most this many corners (or with a
// profile along the edge).
inline constexpr std::size_t kMostEdgeCorners = 8;
bool edge_rows_shown(const Board &b);

// "Board" may be chosen for a board, or a closed drawing of more than two points.
bool board_choice_enabled(const Layout &l, const shapes::ShapeRef &shape);

// The board after its thickness row showed `value`: unset at 0 or below.
std::optional<double> thickness_from(double value);
// What the backdrop row shows when the height is unset.
inline constexpr double kDefaultBackdropMm = 450;

// The drawing's fill switched on (a light grey) or off.
Drawing with_fill(Drawing d, bool on);
// The merge key that folds one colour choice into one step.
std::string fill_merge_key(std::size_t drawing);

} // namespace cv::gui::shape_rows
