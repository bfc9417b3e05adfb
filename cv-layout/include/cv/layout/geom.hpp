#pragma once
// The plan shape of an edge: a straight, a circular arc or a polyline, each
// running from the edge's end A to its end B. All functions are pure and
// never fail; degenerate shapes give well-defined values.

#include <variant>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {

struct Straight {
    Vec2 from;
    Vec2 to;
    bool operator==(const Straight &) const = default;
};

// `start_deg` is the heading of travel at the start, not the polar angle of
// the start point; `sweep_deg` > 0 turns left (centre on the left).
struct Arc {
    Vec2 centre;
    double radius = 0;
    double start_deg = 0;
    double sweep_deg = 0;
    bool operator==(const Arc &) const = default;
};

struct Polyline {
    std::vector<Vec2> points;
    bool operator==(const Polyline &) const = default;
};

// Tag `kind`: "straight", "arc", "polyline".
using Geometry = std::variant<Straight, Arc, Polyline>;

// Lengths below this count as zero; the floor of divisors in pose math.
inline constexpr double kZeroLength = 1e-9;
inline constexpr double kMinDivisor = 1e-12;

// True length in mm.
double length(const Geometry &g);
// Pose at distance `s` (mm along the true geometry), clamped to the shape.
Pose pose_at(const Geometry &g, double s);
// Points along the shape; arcs are split into at most 100000 steps.
std::vector<Vec2> sample_points(const Geometry &g, double step);

struct Projection {
    double distance = 0; // from the point to the shape, mm
    double along = 0;    // distance along the true geometry of the nearest point, mm
    bool operator==(const Projection &) const = default;
};
// Nearest point of the shape, sampled at 2 mm; (infinity, 0) with fewer
// than two samples.
Projection project(const Geometry &g, Vec2 p);

} // namespace cv
