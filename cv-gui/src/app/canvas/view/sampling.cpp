/*
 * Turns plan lines into plain lists of samples: points at equal steps, the nearest track height,
 * heights at given distances and a ground profile. The functions keep nothing between calls; each
 * builds its result from its arguments and leaves the geometry to helpers for interpolation,
 * crossings and ground height. Positions along a line are in mm from its start. Order matters in
 * all of them, since callers get the samples in the order of the steps, distances or visits.
 */
#include "app/canvas/view/sampling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/canvas/view/picks.hpp"
#include "app/terrain/height_steps.hpp"
#include "cv/layout/terrain/height_field.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/profile_geometry.hpp"

namespace cv::gui::view {

std::vector<LineSample> line_samples(const std::vector<Vec2> &points,
                                     const std::vector<double> &lengths, double length,
                                     std::size_t n, std::size_t first, std::size_t last) {
    std::vector<LineSample> out;
    // An empty range ends here; further down, last - first + 1 would wrap around to a huge count.
    if (first > last)
        return out;
    const double steps = static_cast<double>(std::max<std::size_t>(n, 1));
    out.reserve(last - first + 1);
    // The exit sits after the push, so `last` is included and even the largest index ends the
    // loop. With length 100, n = 4, first = 1 and last = 3 the samples lie at 25, 50 and 75 mm.
    for (std::size_t i = first;; ++i) {
        const double s = static_cast<double>(i) * length / steps;
        const auto [at, dir] = geom::point_at_distance(points, lengths, s);
        out.push_back(LineSample{at, s, dir});
        if (i == last)
            break;
    }
    return out;
}

std::optional<std::pair<double, double>>
track_height_near(const std::vector<std::vector<TrackSample>> &edges, Vec2 p,
                  std::span<const TrackSample> before, std::span<const TrackSample> after) {
    std::optional<std::pair<double, double>> best;
    // Keeps the best (distance, height) so far. The 150 mm limit is exclusive, and a distance that
    // is not a number fails the test and is skipped.
    auto visit = [&](const TrackSample &s) {
        const double d = Vec2::distance(Vec2{s.x, s.y}, p);
        if (d < 150.0 && (!best || view::nearer(d, best->first)))
            best = std::pair{d, s.z};
    };
    // Equally near samples go to the one visited first, so the order of these three loops is part
    // of the result.
    for (const TrackSample &s : before)
        visit(s);
    for (const auto &edge : edges)
        for (const TrackSample &s : edge)
            visit(s);
    for (const TrackSample &s : after)
        visit(s);
    return best;
}

} // namespace cv::gui::view

namespace cv::gui::strip {

std::vector<std::pair<double, double>> heights_at(std::span<const double> distances,
                                                  std::span<const std::optional<double>> edited,
                                                  const std::vector<ProfilePoint> &points) {
    std::vector<std::pair<double, double>> out;
    out.reserve(distances.size());
    for (std::size_t j = 0; j < distances.size(); ++j) {
        const double d = distances[j];
        // `edited` may be shorter than `distances`; the positions past its end use the line. An
        // edited height of 0 still counts, as the test asks whether a value is there.
        if (j < edited.size() && edited[j]) {
            out.emplace_back(d, *edited[j]);
            continue;
        }
        out.emplace_back(d, terrain::interpolate_points(points, d, true).value_or(0.0));
    }
    return out;
}

} // namespace cv::gui::strip

namespace cv::terrain {

std::vector<std::pair<double, double>> profile_along(Vec2 a, Vec2 b,
                                                     const std::vector<std::vector<Vec2>> &lines,
                                                     double spacing, const HeightField *field,
                                                     double default_height) {
    const double length = Vec2::distance(a, b);
    // The lower bound keeps the division finite when a and b coincide; u is then the zero vector.
    const Vec2 u = (b - a) * (1.0 / std::max(length, 1e-9));
    // The crossings with 0 and the length, sorted, none within 1 mm of
    // the one kept before it.
    const std::vector<double> breaks = geom::segment_crossings(a, b, lines);
    // An infinite spacing, or one that is not a number, becomes 1 mm, as does anything below 1.
    const double step = std::isfinite(spacing) ? std::max(spacing, 1.0) : 1.0;
    std::vector<double> at;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double p = breaks[k], q = breaks[k + 1];
        // A line of a few kilometres at 1 mm stays well inside memory; a
        // count that is not a number takes one step.
        const double steps = std::ceil((q - p) / step);
        // The count is clamped before the cast, because converting a double too large for the
        // integer type is undefined. A stretch of 250 mm at step 100 gives ceil(2.5) = 3 parts.
        const std::size_t m =
            std::isfinite(steps) ? static_cast<std::size_t>(std::clamp(steps, 1.0, 1e7)) : 1;
        // Each stretch adds its start but not its end, which the next stretch adds. For 0 to 250
        // in 3 parts that is 0, 83.3 and 166.7.
        for (std::size_t i = 0; i < m; ++i)
            at.push_back(p + static_cast<double>(i) * (q - p) / static_cast<double>(m));
    }
    // The last stretch has left out its end, so b is added once here; the profile therefore has at
    // least one sample.
    at.push_back(length);

    std::vector<std::pair<double, double>> out;
    out.reserve(at.size());
    for (double t : at)
        out.push_back(gui::ground_sample_on_segment(a, u, length, field, default_height, t));
    return out;
}

} // namespace cv::terrain
