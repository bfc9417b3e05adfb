#pragma once
// Samples along a guide edge of the car system, with the local curve
// radius at each, for the car checks. Millimetres and degrees.

#include <cstddef>

#include "cv/layout/track.hpp"

namespace cv::edit::car_check {

struct GuideSample {
    double x = 0;
    double y = 0;
    double distance_mm = 0; // along the edge
    double z = 0;           // rail or guide height
    double heading_deg = 0;
    double radius_mm = 0; // infinite on straight track
    bool operator==(const GuideSample &) const = default;
};

// Sample i of n equal steps over `total_mm` of the edge. The radius comes
// from the turn over 10 mm either side, the window cut at the edge's ends.
GuideSample guide_sample(const Edge &e, double total_mm, std::size_t n, std::size_t i);

} // namespace cv::edit::car_check
