// The sleeper marks of a piece path, beside the painter they need.

#include <algorithm>
#include <cmath>

#include "app/canvas/view/piece_path.hpp"
#include "ui/canvas/painter.hpp"

namespace cv::gui {
namespace {

// point_at for rising lengths: the search resumes where the last one ended.
struct Cursor {
    // Held by reference: the path must outlive the cursor.
    const PiecePath &path;
    // The far end of the current segment. It never goes back, so callers must ask in rising order.
    std::size_t i = 1;
    Vec2 at(double s) {
        const auto &pts = path.points;
        if (pts.empty())
            return {};
        // The inner `max` keeps the bounds in order for a negative total.
        s = std::clamp(s, 0.0, std::max(path.total, 0.0));
        while (i < pts.size() && s > path.lengths[i])
            ++i;
        if (i >= pts.size())
            return pts.back();
        double span = path.lengths[i] - path.lengths[i - 1];
        double t = span > 0 ? (s - path.lengths[i - 1]) / span : 0.0;
        return pts[i - 1] + t * (pts[i] - pts[i - 1]);
    }
};

} // namespace

void PiecePath::paint_sleepers(double from, double to, const PartPlacement *placement,
                               const MovePreview *preview, ui::Painter &painter,
                               const ui::Stroke &stroke) const {
    const double L = total;
    if (!(L > 4.5) || points.empty())
        return;
    constexpr double kHalf = 13.0, kPitch = 9.0;
    // The first mark at or after `from`, on the 4.5 + 9k grid.
    double first = 4.5;
    // From 20 the first mark is 4.5 + 2 * 9 = 22.5, one the whole path has too, so stretches
    // painted apart share one grid.
    if (from > first)
        first += std::ceil((from - first) / kPitch) * kPitch;
    Cursor cur{*this};
    for (double m = first; m < L && m <= to; m += kPitch) {
        if (m < from)
            continue;
        // The chord from 1 mm behind to 1 mm ahead gives the direction, cut short at the path's
        // ends. Back, centre, ahead is the rising order `Cursor` needs.
        Vec2 back = cur.at(std::max(m - 1, 0.0));
        Vec2 centre = cur.at(m);
        Vec2 ahead = cur.at(std::min(m + 1, L));
        Vec2 d = ahead - back;
        // The floor avoids dividing by zero where both points coincide.
        d = d * (1.0 / std::max(d.length(), 1e-9));
        if (placement) {
            centre = placement->point(centre);
            d = placement->direction(d);
        }
        Vec2 n{-d.y, d.x};
        Vec2 a = centre + kHalf * n, b = centre - kHalf * n;
        if (preview) {
            // Applied after the placement, to the finished ends.
            a = preview->apply(a);
            b = preview->apply(b);
        }
        painter.line(painter.to_screen(a), painter.to_screen(b), stroke);
    }
}

} // namespace cv::gui
