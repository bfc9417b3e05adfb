#pragma once
// Where the edge of a baseboard lets the ground rise and fall freely, and
// the nearest line that knows a height along a ray from a point: a
// segment of a height profile, a board edge or a line of fixed height.
// The profile field of the ground blends the hits of opposite rays. mm.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cv/layout/scenery.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

// Whether the board's edge is free at the point: a free board, the nearest
// side among its free sides, or the point's place round the outline in one
// of its free spans.
bool board_free_at(const Board &b, Vec2 p);

namespace terrain {

enum class FeatureKind : std::uint8_t { profile, board_edge, fixed };

struct FeatureLine {
    Vec2 a, b;
    FeatureKind kind = FeatureKind::fixed;
    // profile: index of its height list in the context; board_edge: the
    // board's top; fixed: the height.
    double value = 0;
    std::size_t profile = 0;
    double offset_mm = 0; // profile: distance of `a` along the profile's line
    bool operator==(const FeatureLine &) const = default;
};

struct CastContext {
    const std::vector<FeatureLine> *lines = nullptr;
    double min_sine = 0; // lines nearer the ray's direction are ignored
    double length_mm = 0;
    const std::vector<std::vector<ProfilePoint>> *profile_heights = nullptr;
    const Layout *layout = nullptr;
};

struct RayHit {
    double x = 0, y = 0;
    double distance_mm = 0;
    double height_mm = 0;
    bool operator==(const RayHit &) const = default;
};

// The nearest line that gives a height along the ray from (x, y) over
// `length_mm` × (dx, dy); the earlier line on equal distances. A profile
// line whose heights do not reach the crossing, and a board edge free at
// the crossing, are looked through.
std::optional<RayHit> cast_ray(const CastContext &c, double x, double y, double dx, double dy);

} // namespace terrain

} // namespace cv
