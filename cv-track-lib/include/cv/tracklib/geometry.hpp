#pragma once
// Pose arithmetic on part definitions: moving along segments and roads, and
// sampling roads into poses. Millimetres and degrees; a heading h points
// along (cos h, sin h) and a positive sweep increases it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"
#include "cv/tracklib/part_def.hpp"

namespace cv::tracklib {

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

// Most poses one segment is sampled into, whatever its length and the step
// asked for: a road sampled at 1 mm is 65 m long before this bites.
inline constexpr std::size_t kMaxSamplesPerSegment = 1u << 16;

// The straight's `len`, or the arc's |sweep| in radians times its radius.
double seg_length(const Seg &s);

// The pose at distance `d` along `s` from `start` (d may be the full length).
Pose seg_pose_at(const Seg &s, const Pose &start, double d);

// The pose at the segment's end.
Pose seg_advance(const Seg &s, const Pose &start);

// Appends the poses at length·i/n along `s` for i = first … last (ascending),
// each computed from `start`; an empty range appends nothing.
void sample_points(const Seg &s, const Pose &start, double length, std::size_t n,
                   std::size_t first, std::size_t last, std::vector<Pose> &out);

// Point `a` with the road's `start_heading`, else that point's heading + 180.
// Needs `r.a` to index `def.points` (checked definitions); none otherwise.
std::optional<Pose> road_start_pose(const PartDef &def, const Road &r);

// The pose at the road's end (its start for a road without segments); none
// when `r.a` is not a point of `def`.
std::optional<Pose> road_end_pose(const PartDef &def, const Road &r);

// The road's start heading plus every arc's sweep.
std::optional<double> road_end_heading(const PartDef &def, const Road &r);

// Poses every `step` mm or closer along the road, starting with its start
// pose; at most kMaxSamplesPerSegment per segment. Empty when `r.a` is not a
// point of `def`.
std::vector<Pose> road_samples(const PartDef &def, const Road &r, double step);

// The turnout's angle in degrees (0 … 90): between roads that share their
// start, measured where they are a gauge `gauge_mm` apart when they end
// parallel; else between straight roads. None without two such roads.
std::optional<double> turnout_angle(const PartDef &def, double gauge_mm);

// A heading in (-180, 180].
double normalize_deg(double h);

// A number in its shortest decimal form that reads back exactly, without
// exponent or a fractional part when whole ("16.5", "45").
std::string number_text(double v);

} // namespace cv::tracklib
