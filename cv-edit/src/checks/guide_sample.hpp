#pragma once
// Samples along a guide edge of the car system, with the local curve
// radius at each, for the car checks and the street builder. Millimetres
// and degrees.

#include <cstddef>
#include <vector>

#include "cv/layout/track.hpp"

namespace cv::edit::car_check {

struct GuideSample {
    double x = 0;
    double y = 0;
    double s = 0; // along the edge, in its nominal length
    double z = 0; // rail or guide height
    double heading_deg = 0;
    // Positive where the heading grows along the edge, negative where it
    // falls; infinite on straight track.
    double radius_mm = 0;
    bool operator==(const GuideSample &) const = default;
};

// At most this many steps per edge: a guide of a shared file may claim any
// length, and real guides stay far below (500 m at 5 mm).
inline constexpr std::size_t kMaxGuideSteps = 100000;

// Sample i of n equal steps over `total_mm` of the edge. The radius comes
// from the turn over 10 mm either side, the window cut at the edge's ends.
GuideSample guide_sample(const Edge &e, double total_mm, std::size_t n, std::size_t i);

// The steps over `total_mm` that keep samples at most 5 mm apart: at least
// 1 (also for a length that is negative or not a number), at most
// kMaxGuideSteps, the step widened beyond that.
std::size_t guide_steps(double total_mm);

// n + 1 samples over the edge's nominal length, both ends included.
std::vector<GuideSample> guide_samples(const Edge &e);

} // namespace cv::edit::car_check
