#pragma once
// Builders for the track-geometry tests: straight and arc edges, chains.

#include <cmath>
#include <numbers>
#include <string>

#include "cv/layout/layout.hpp"
#include "fixtures.hpp"

namespace cv::track_test {

inline Node node(std::string id, double x = 0, double y = 0) {
    return Node{std::move(id), {x, y, 0}};
}

using test::straight;

// An arc starting at `from` with heading `start_deg`, turning left for a
// positive sweep.
inline Edge arc(std::string id, std::string a, std::string b, Vec2 from, double start_deg,
                double radius, double sweep_deg) {
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    double side = sweep_deg >= 0 ? 1.0 : -1.0;
    Vec2 centre = from + dir(start_deg + 90.0 * side) * radius;
    e.geometry = Arc{centre, radius, start_deg, sweep_deg};
    e.length_mm = radius * std::abs(sweep_deg) * std::numbers::pi / 180.0;
    return e;
}

// End point of an arc edge made by `arc`.
inline Vec2 arc_end(const Edge &e) {
    return e.pose_at(e.length_mm).pos;
}

} // namespace cv::track_test
