#pragma once
// A vertical cut along a line drawn across the plan: the ground and the
// board tops sampled along it, and where it meets track, walls, water and
// roads. Distances are along the drawn line from its first point. mm.

#include <cstddef>
#include <optional>
#include <vector>

#include "cv/layout/terrain/track_samples.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct HeightField;

struct SectionSample {
    double at_mm = 0;
    std::optional<double> height_mm;
    bool operator==(const SectionSample &) const = default;
};

struct SectionTrack {
    double at_mm = 0;
    double height_mm = 0;
    double half_width_mm = 0; // the bed's half width measured along the line
    std::size_t edge = 0;
    TrackSampleKind kind = TrackSampleKind::open;
    bool operator==(const SectionTrack &) const = default;
};

struct SectionWall {
    double at_mm = 0;
    double low_mm = 0, high_mm = 0;
    std::size_t wall = 0;
    bool operator==(const SectionWall &) const = default;
};

struct SectionWater {
    double from_mm = 0, to_mm = 0;
    double level_mm = 0;
    bool operator==(const SectionWater &) const = default;
};

struct SectionRoad {
    double from_mm = 0, to_mm = 0;
    double height_mm = 0;
    std::size_t road = 0;
    bool operator==(const SectionRoad &) const = default;
};

struct LineSection {
    double length_mm = 0;
    std::vector<SectionSample> ground; // one per sample
    std::vector<SectionSample> boards; // the first board's top under each sample
    std::vector<SectionTrack> tracks;  // sorted by distance
    std::vector<SectionWall> walls;    // in wall order
    std::vector<SectionWater> waters;  // in water order, reaches for stepped waters
    std::vector<SectionRoad> roads;    // sorted by start; only with a ground
    bool operator==(const LineSection &) const = default;
};

// Samples every `step_mm` (at least 1 mm), at most 20001 of them.
LineSection section_along(const Layout &l, const std::vector<Vec2> &line, const HeightField *ground,
                          double step_mm);

} // namespace cv
