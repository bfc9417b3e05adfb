#pragma once
// Construction frames: flat sheet formers standing along the terrain's
// profile lines marked as frames, cut to the ground less the shell, notched
// for the roadbed of track crossing at the surface and cut out (or raised)
// over track in tunnels. mm throughout.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
struct HeightField;
} // namespace cv

namespace cv::edit {

// A closed solid in plan millimetres; three indices into `points` per triangle.
struct FrameSolid {
    std::vector<Vec3> points;
    std::vector<std::array<std::size_t, 3>> triangles;
    bool operator==(const FrameSolid &) const = default;
};

struct FrameIssue {
    unsigned kind = 0; // 0 taller than the sheet (value: height), 1 longer (value: length)
    double value = 0;  // mm
    bool operator==(const FrameIssue &) const = default;
};

// Points of the outline and the cut-outs are (s, z): s the distance along the
// profile line from its first point, z the height.
struct TerrainFrame {
    std::string name;                       // "F1", "F1b", … "F1z", "F1aa"
    std::string profile_name;               // the profile's own name
    std::vector<Vec2> plan_line;            // the line from s_start to s_end, evenly spaced
    std::vector<Vec2> outline;              // closed: the last point joins the first
    std::vector<std::vector<Vec2>> cutouts; // four corners each
    std::vector<FrameIssue> issues;
    std::size_t profile_index = 0; // in the terrain's profile list
    double s_start = 0, s_end = 0;
    double z_min = 0, z_max = 0;
    bool operator==(const TerrainFrame &) const = default;

    // The frame as a slab `thickness_mm` thick centred on its plan line: both
    // faces and the walls around the outline and each cut-out.
    FrameSolid solid(double thickness_mm) const;
};

namespace frames {

// Profile by profile in terrain order, piece by piece along each line.
// Without `ground` the layout's own ground (with the sculpt) is used.
std::vector<TerrainFrame> terrain_frames(const Layout &l, const HeightField *ground = nullptr);

// The points of `polyline` (with `lengths` its cumulative lengths) at
// from + i (to − from) / n for i = first … last; n = 0 counts as 1.
std::vector<Vec2> stations(const std::vector<Vec2> &polyline, const std::vector<double> &lengths,
                           double from, double to, std::size_t n, std::size_t first,
                           std::size_t last);

// (x, y) on the straight line through p0 and p1 for each x; a line with no
// extent in x gives p0's height everywhere.
std::vector<Vec2> heights_between(const std::vector<double> &xs, Vec2 p0, Vec2 p1);

// "F" k, then for piece j ≥ 1 a lower-case suffix counted bijectively from
// "b": j = 1 "b", 25 "z", 26 "aa", 27 "ab".
std::string frame_name(std::size_t k, std::size_t j);

} // namespace frames

} // namespace cv::edit
