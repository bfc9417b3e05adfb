#pragma once
// Lines across the plan turned into samples: points at equal steps, the
// track's height near a point, the heights of a terrain line at a list of
// distances and the ground's profile along a straight line. mm throughout.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cv/layout/scenery.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "cv/layout/vec.hpp"

namespace cv {
struct HeightField;
}

namespace cv::gui::view {

struct LineSample {
    Vec2 point;
    double along = 0;
    Vec2 dir; // the line's unit direction there
    bool operator==(const LineSample &) const = default;
};
// One sample for each i from `first` to `last` at i × length / n along the
// line (points with their cumulative lengths); n = 0 counts as 1.
std::vector<LineSample> line_samples(const std::vector<Vec2> &points,
                                     const std::vector<double> &lengths, double length,
                                     std::size_t n, std::size_t first, std::size_t last);

// The (distance, height) of the track sample nearest the point among those
// closer than 150 mm: the samples before the per-edge lists, the lists in
// order, then those after; the first of equally near ones.
std::optional<std::pair<double, double>>
track_height_near(const std::vector<std::vector<TrackSample>> &edges, Vec2 p,
                  std::span<const TrackSample> before = {}, std::span<const TrackSample> after = {});

} // namespace cv::gui::view

namespace cv::gui::strip {

// (distance, height) per distance: the edited height at that position
// when there is one, else the line's height there (the end values beyond
// its points), else 0 for a line without points.
std::vector<std::pair<double, double>> heights_at(std::span<const double> distances,
                                                  std::span<const std::optional<double>> edited,
                                                  const std::vector<ProfilePoint> &points);

} // namespace cv::gui::strip

namespace cv::terrain {

// The ground along a → b: (position from a, height rounded to 0.5 mm),
// sampled at most `spacing` (at least 1 mm) apart between the places where
// the line crosses the polylines, and at b. Heights from the field where
// it has ground, else `default_height`.
std::vector<std::pair<double, double>> profile_along(Vec2 a, Vec2 b,
                                                     const std::vector<std::vector<Vec2>> &lines,
                                                     double spacing, const HeightField *field,
                                                     double default_height);

} // namespace cv::terrain
