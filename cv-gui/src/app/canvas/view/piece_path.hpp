#pragma once
// The drawn path of one edge: its geometry sampled every 4 mm, with running
// lengths scaled to the edge's nominal `length_mm`. Drawing, measuring and
// picking on the plan all work on these paths rather than on the exact
// geometry; the drawn plan keeps one per edge, at the edge's index.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

namespace ui {
class Painter;
struct Stroke;
} // namespace ui

inline constexpr double kPathStepMm = 4.0;

// Where a move drag would put pieces: moved by `offset`, then turned by
// `turn_deg` about `pivot` (the pull of an engaged snap; 0 without one).
struct MovePreview {
    Vec2 offset{};
    double turn_deg = 0;
    Vec2 pivot{};
    Vec2 apply(Vec2 p) const;
};

// A part drawn from its own coordinates: p is placed at position + origin
// + R(angle) · (p.x − origin.x, ±(p.y − origin.y)), y negated when mirrored.
struct PartPlacement {
    double angle_deg = 0;
    Vec2 position{};
    Vec2 origin{};
    bool mirror = false;
    Vec2 point(Vec2 p) const;
    Vec2 direction(Vec2 d) const;
};

struct PiecePath {
    std::vector<Vec2> points;    // mm, from end A to end B
    std::vector<double> lengths; // nominal mm at each point; lengths[0] = 0
    double total = 0;            // the edge's length_mm

    static PiecePath from_edge(const Edge &edge);

    // The point at nominal length `s`, clamped to 0..total; (0, 0) for a
    // path without points.
    Vec2 point_at(double s) const;
    // The polyline between two nominal lengths, in increasing order of
    // length; at least two points unless the path has none.
    std::vector<Vec2> slice(double a, double b) const;

    struct Distance {
        double distance = 0; // mm; +inf for a path of fewer than two points
        double along = 0;    // nominal mm of the nearest spot
    };
    Distance distance_to(Vec2 p) const;

    // A sleeper 26 mm across every 9 mm, the first 4.5 mm from the start,
    // where from ≤ s ≤ to; none on a path of 4.5 mm or less. The marks are
    // placed, then moved by the preview, then mapped to the screen. Defined
    // with the painter, in cv-gui-ui.
    void paint_sleepers(double from, double to, const PartPlacement *placement,
                        const MovePreview *preview, ui::Painter &painter,
                        const ui::Stroke &stroke) const;

    bool operator==(const PiecePath &) const = default;
};

namespace view {

struct PieceHit {
    std::size_t index = 0;
    double along = 0;    // nominal mm
    double distance = 0; // mm
    bool operator==(const PieceHit &) const = default;
};

// Per path, the box of its points (NaN coordinates left out), as
// `DrawnPlan::path_bounds`: a path whose box lies farther than the radius
// from the point is not measured. Empty: every path is measured.
using PathBounds = std::span<const std::pair<Vec2, Vec2>>;
// The first path, in index order, passing within `radius` mm of `p`. A path
// takes part when its index lies beyond `pickable` or its flag is 1.
std::optional<PieceHit> first_piece_within(std::span<const PiecePath> paths,
                                           std::span<const std::uint8_t> pickable, Vec2 p,
                                           double radius, PathBounds bounds = {});
// The nearest such path; of equal distances the lower index.
std::optional<PieceHit> nearest_piece(std::span<const PiecePath> paths,
                                      std::span<const std::uint8_t> pickable, Vec2 p,
                                      double radius, PathBounds bounds = {});

} // namespace view
} // namespace cv::gui
