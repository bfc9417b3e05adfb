/*
 * Computes the corrections that pull a dragged outline onto nearby shapes, and formats the
 * outline's size. The snapping itself arrives as a callback, so these functions keep no state and
 * change no plan. Both correction functions snap the shifted corners one at a time and return an
 * offset still to be added to the drag, or nothing when no corner was pulled.
 */
#include "app/canvas/tools/shapes.hpp"

#include <algorithm>
#include <cmath>

#include "cv/i18n/numbers.hpp"

namespace cv::gui::shapes {

namespace {

constexpr double kMoved = 1e-6;        // mm
constexpr double kNoCorrection = 1e-9; // mm

} // namespace

bool outline_changed(std::span<const Vec2> start, std::span<const Vec2> current) {
    const std::size_t n = std::min(start.size(), current.size());
    for (std::size_t i = 0; i < n; ++i)
        if (Vec2::distance(start[i], current[i]) > kMoved)
            return true;
    return false;
}

std::optional<Vec2> snap_shifted(const SnapPoint &snap, std::span<const Vec2> start, Vec2 shift,
                                 double distance, const std::optional<ShapeRef> &dragged) {
    std::optional<Vec2> best;
    double best_len = 0;
    for (const Vec2 &c : start) {
        const Vec2 shifted = c + shift;
        const Vec2 e = snap(shifted, distance, dragged) - shifted;
        const double len = std::hypot(e.x, e.y);
        // Written as a negated "greater than" so that a NaN length is skipped along with a corner
        // the snap left in place.
        if (!(len > kNoCorrection))
            continue;
        if (!best || len < best_len) {
            best = e;
            best_len = len;
        }
    }
    return best;
}

std::optional<double> snap_along(const SnapPoint &snap, std::span<const Vec2> corners,
                                 Vec2 direction, double offset, double distance,
                                 const std::optional<ShapeRef> &dragged, double limit) {
    std::optional<double> best;
    for (const Vec2 &c : corners) {
        const Vec2 shifted = c + direction * offset;
        const Vec2 d = snap(shifted, distance, dragged) - shifted;
        // Only the part of the pull along the side's direction counts: with direction (1, 0) and a
        // pull of (3, 40), e is 3 and the sideways 40 is ignored. With a limit of 2 this corner
        // would be passed over.
        const double e = d.x * direction.x + d.y * direction.y;
        if (!(std::abs(e) > kNoCorrection) || !(std::abs(e) <= limit))
            continue;
        if (!best || std::abs(e) < std::abs(*best))
            best = e;
    }
    return best;
}

Vec2 snap_screen_point(const SnapPoint &snap, const view::Mapping &m, double distance,
                       view::ScreenPoint s) {
    return snap(view::to_plan(m, s), distance, std::nullopt);
}

std::string size_text(std::span<const Vec2> corners) {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (const Vec2 &c : corners) {
        if (!std::isnan(c.x)) {
            min_x = std::min(min_x, c.x);
            max_x = std::max(max_x, c.x);
        }
        if (!std::isnan(c.y)) {
            min_y = std::min(min_y, c.y);
            max_y = std::max(max_y, c.y);
        }
    }
    // Without a usable coordinate on an axis the bounds keep their starting infinities, so the
    // difference is not finite and the label stays empty.
    if (!std::isfinite(max_x - min_x) || !std::isfinite(max_y - min_y))
        return {};
    return i18n::fmt_decimal(max_x - min_x, 0) + " \u00D7 " + i18n::fmt_decimal(max_y - min_y, 0) +
           " mm";
}

} // namespace cv::gui::shapes
