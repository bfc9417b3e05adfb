#pragma once
// The plan shape of a flexible track, computed from its two end poses and
// its edit whenever it is laid, reshaped, measured or split; never stored.
// Two models: a fixed radius (one curve between straights, optionally eased,
// or an S between parallel ends) and a free curve (cubic Béziers through
// the pins). All functions are pure.
//
// End poses: S's heading is the direction of travel into the flex; E's
// heading points from the end back into the flex (`FlexEdit::end_pose`).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

struct CubicSegment {
    Vec2 p0, p1, p2, p3;
    bool operator==(const CubicSegment &) const = default;

    Vec2 at(double t) const;
};

struct FlexMeasure {
    double length_mm = 0;
    double min_radius_mm = 0; // infinity for straight track
    double grade_pct = 0;
    std::uint32_t pieces = 1;
    bool operator==(const FlexMeasure &) const = default;
};

// What the inspector's "Exact shape" asks for.
struct ExactStraight {
    double length_mm = 0;
    bool operator==(const ExactStraight &) const = default;
};
struct ExactCurve {
    double radius_mm = 0;
    double angle_deg = 0; // positive turns left
    bool operator==(const ExactCurve &) const = default;
};
using ExactShape = std::variant<ExactStraight, ExactCurve>;

// The free end, the end handle lengths and the pins that make the free
// curve follow an exact straight or arc.
struct ExactFlex {
    Pose end;
    double handle_from_mm = 0;
    double handle_to_mm = 0;
    std::vector<FlexPin> pins;
    bool operator==(const ExactFlex &) const = default;
};

namespace flex_shape {

// Most points the free curve of one flex may have (about 100 segments at
// the finest sampling); a flex with thousands of pins from a file or a
// client is refused instead of filling memory.
inline constexpr std::size_t kMaxShapePoints = 400000;

// The polyline from S to E, or the fixed-radius model's error text.
Result<std::vector<Vec2>> shape(const EndPose &s, const EndPose &e, const FlexEdit &edit);

// `easement`: true eased, false plain arc, absent eased falling back to a plain arc.
Result<std::vector<Vec2>> fixed_radius(const EndPose &s, const EndPose &e, double radius,
                                       std::optional<bool> easement);

// A curve from the origin at heading 0 turning by `theta_deg` with radius R
// and clothoid easements of `easement_mm` at both ends; its last heading is
// exactly theta. At most 20001 points.
std::vector<Pose> eased_arc(double radius, double theta_deg, double easement_mm);
// One integration pass with curvature scale k; used by `eased_arc`.
std::vector<Pose> integrate_arc(double radius, double theta_deg, double easement_mm, double k);

// One cubic segment per pin plus one. Cannot fail.
std::vector<CubicSegment> segments(const EndPose &s, const EndPose &e, const FlexEdit &edit);

// The handle lengths (at A, at B) of one segment that maximise its smallest
// radius; `b_back` heads from B into the segment.
std::pair<double, double> best_handles(const Pose &a, const Pose &b_back);
// Smallest radius of the sampled segment; 1e12 for a straight one.
double segment_min_radius(const Pose &a, const Pose &b_back, double h1, double h2);

// Samples of a segment: n = ceil(control polygon length / 5), 8 ≤ n ≤ 4000, n + 1 points.
std::size_t sample_count(const CubicSegment &seg);
std::vector<Vec2> sample_segment(const CubicSegment &seg);
double segments_length(const std::vector<CubicSegment> &segs);
// A missing handle length is a third of the chord; `b_back` is already the back direction.
CubicSegment segment_between(const Pose &a, const Pose &b_back, std::optional<double> la,
                             std::optional<double> lb);

ExactFlex exact_curve(const Pose &start, const ExactShape &shape);

// Length, smallest radius, grade and number of pieces of a flex as laid;
// none when an end pose is missing or the shape fails.
std::optional<FlexMeasure> measure(const Layout &l, const FlexEdit &edit);
// The same between the end poses given (`FlexEdit::start_pose`, `end_pose`):
// nothing else of the plan shapes a flex.
std::optional<FlexMeasure> measure(const EndPose &s, const EndPose &e, const FlexEdit &edit);

} // namespace flex_shape

namespace geom {

// Smallest circumradius of three consecutive points; infinity for fewer
// than three points or a straight line.
double min_radius(const std::vector<Vec2> &pts);
// Every point moved sideways by `offset` (positive to the left) along a
// mitred vertex normal at most three times the offset long.
std::vector<Vec2> offset_polyline(const std::vector<Vec2> &pts, double offset);
// (t, u) with a0 + t·(a1 − a0) = b0 + u·(b1 − b0), both in [0, 1]; none when parallel or apart.
std::optional<std::pair<double, double>> segment_intersection(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1);
// End pose of the circular arc leaving `start` tangentially through `p`; heading not normalised.
Pose arc_end_pose(const Pose &start, Vec2 p);

} // namespace geom

} // namespace cv
