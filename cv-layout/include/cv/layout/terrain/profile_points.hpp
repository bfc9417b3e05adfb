#pragma once
// Heights along terrain profiles that must agree with what the profiles
// cross: clean point lists, a profile's own points merged with the heights
// fixed where its line crosses open track, walls, water, squares, flat
// contours and board edges, and profiles made to agree where they cross
// each other. mm.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"
#include "cv/layout/terrain/track_samples.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

enum class FixedPointKind : std::uint8_t { track, wall, water, square, contour, board_edge };

struct FixedPoint {
    double at_mm = 0; // along the line from its first point
    double height_mm = 0;
    FixedPointKind kind = FixedPointKind::track;
    bool operator==(const FixedPoint &) const = default;
};

struct ProfileCrossing {
    double at_mm = 0; // along the profile asked for
    std::size_t other = 0;
    double other_at_mm = 0;
    bool operator==(const ProfileCrossing &) const = default;
};

struct ProfileMismatch {
    Vec2 pos;
    std::size_t first = 0, second = 0; // first < second
    double first_mm = 0, second_mm = 0;
    bool operator==(const ProfileMismatch &) const = default;
};

// The fixed heights along the polyline, sorted by distance, from the given
// per-edge track samples; a point of the same kind less than 1 mm after
// the one kept before it is dropped.
std::vector<FixedPoint> line_fixed_points(const Layout &l, const std::vector<Vec2> &line,
                                          const std::vector<std::vector<TrackSample>> &samples);
// The same with track samples every 5 mm.
std::vector<FixedPoint> fixed_points_along(const Layout &l, const std::vector<Vec2> &line);

namespace terrain {

// Drops points that are not finite, sorts by distance (stable) and drops a
// point less than 0.5 mm after the one kept before it; below 2 points only
// the first step.
void normalize_profile_points(std::vector<ProfilePoint> &points);
// The profile's own points away from every fixed point (8 mm at 1:87,
// scaled) followed by the fixed points, made clean. Empty without points.
std::vector<ProfilePoint> merge_fixed_heights(const Layout &l,
                                              const std::vector<ProfilePoint> &points,
                                              const std::vector<FixedPoint> &fixed);

// Where profile i crosses every other profile, sorted by distance along i.
std::vector<ProfileCrossing> profile_crossings(const Terrain &t, std::size_t i);
// Crossings of profiles with heights whose heights there differ by more
// than 1 mm, in the order found.
std::vector<ProfileMismatch> profile_mismatches(const Terrain &t);
// After an edit of profile i: its nearest point within 8 mm × factor of
// each crossing moves onto it (or its height there is added), and the
// crossing profile takes that height in place of its own points near it.
void match_profile_crossings(Terrain &t, std::size_t i, double factor);

} // namespace terrain

} // namespace cv
