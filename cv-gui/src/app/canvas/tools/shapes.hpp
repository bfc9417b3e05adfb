#pragma once
// What the shape drag and the shape painting share: the snap corrections
// of a dragged outline, whether a drag moved anything, a screen point
// taken to a snapped plan point, and the text of the size label.
// Distances are plan mm.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/canvas/selection.hpp"
#include "app/canvas/view/mapping.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui::shapes {

// A board or a drawing by its list position, left out of the snapping
// while it is dragged.
using ShapeRef = std::pair<Selection::Kind, std::size_t>;
// The point snapped within `distance` to the corners and sides of the
// plan's shapes, `excluded` left out; the point itself when nothing is
// near. The boards' snapping brings it; callers pass it in.
using SnapPoint =
    std::function<Vec2(Vec2 p, double distance, const std::optional<ShapeRef> &excluded)>;

// Whether some corner lies more than 1e-6 mm from the corner of the same
// index in `start` (pairwise up to the shorter list).
bool outline_changed(std::span<const Vec2> start, std::span<const Vec2> current);

// A whole-shape drag: the shortest correction above 1e-9 mm of the start
// corners shifted by `shift` and snapped, the first on equal lengths.
std::optional<Vec2> snap_shifted(const SnapPoint &snap, std::span<const Vec2> start, Vec2 shift,
                                 double distance, const std::optional<ShapeRef> &dragged);

// A side drag: the corners shifted by `offset` along the unit `direction`
// and snapped; the correction along the direction of smallest magnitude
// with 1e-9 < |e| <= `limit`, the first on equal magnitudes.
std::optional<double> snap_along(const SnapPoint &snap, std::span<const Vec2> corners,
                                 Vec2 direction, double offset, double distance,
                                 const std::optional<ShapeRef> &dragged, double limit);

// The screen point taken to the plan and snapped, no shape excluded.
Vec2 snap_screen_point(const SnapPoint &snap, const view::Mapping &m, double distance,
                       view::ScreenPoint s);

// "W × D mm" of the corners' bounding box (NaN coordinates ignored), no
// decimals, in the current language; empty without a finite corner.
std::string size_text(std::span<const Vec2> corners);

} // namespace cv::gui::shapes
