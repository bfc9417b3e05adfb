#pragma once
// Guides while track is dragged: lines from fixed ends to the moving ends
// that face them on their line, and marks between the moved track and
// parallel track beside it, with the pull onto a standard track spacing.
// Plan mm and degrees.

#include <array>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/canvas/track/snap.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui::tools {

struct FacingGuides {
    std::vector<std::array<Vec2, 2>> guides; // from the fixed end along its line
    bool found = false;
    Vec2 offset{}; // puts the best moving end on its fixed end's line; when `found`
};

// Every (moving, fixed) pair where the moving end lies more than `t` ahead
// of the fixed end, points back at it within 3° and lies within 3t of its
// line gives a guide; the one within t of the line and nearest to it (the
// first of equals) gives the offset.
FacingGuides facing_guides(std::span<const OpenEnd> moving, std::span<const OpenEnd> fixed,
                           double t);

struct TrackSample {
    double x = 0, y = 0;
    double heading = 0; // of the segment the sample lies on
    bool operator==(const TrackSample &) const = default;
};

struct Guide {
    Vec2 from{}; // the sample on the moved track
    Vec2 to{};   // its foot on the other track's line
    double distance = 0;
    bool snapped = false;
    bool operator==(const Guide &) const = default;
};

struct GuideResult {
    std::vector<Guide> guides; // nearest first
    bool snapped = false;
    Vec2 shift{}; // when `snapped`
};

// A sample every 20 mm along each polyline, its first point always and its
// last point once more at the end.
std::vector<TrackSample> sample_polylines(std::span<const std::vector<Vec2>> lines);
// The samples of every edge whose id is not excluded.
std::vector<TrackSample> track_samples_except(const Layout &l,
                                              const std::set<std::string> &excluded);
// The spacings to snap to, ascending, values within 0.05 mm of the one
// before left out: the scale's open-line and station spacings and the
// rule set's track-spacing rules.
std::vector<double> parallel_spacings(const Layout &l);
// For each moved sample the nearest parallel (or anti-parallel) other
// sample beside it on either side, 5 to 250 mm away; the nearest of all
// snaps to the spacing closest to it within `tolerance`.
GuideResult parallel_guides(std::span<const TrackSample> moved, std::span<const TrackSample> others,
                            std::span<const double> spacings, double tolerance);

// The same, with the other samples found through `grid` (built on their
// positions) instead of walked whole.
GuideResult parallel_guides(std::span<const TrackSample> moved, std::span<const TrackSample> others,
                            const PointGrid &grid, std::span<const double> spacings,
                            double tolerance);
// The grid of `parallel_guides` over the samples.
PointGrid sample_grid(std::span<const TrackSample> samples);

} // namespace cv::gui::tools
