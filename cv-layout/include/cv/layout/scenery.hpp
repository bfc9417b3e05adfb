#pragma once
// Objects around the track: baseboards, drawings, buildings and placeholder
// blocks, scenes, access hatches, reference photos and kit bridges.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct ProfilePoint {
    double at_mm = 0;
    double height_mm = 0;
    bool operator==(const ProfilePoint &) const = default;
};

struct Bounds2 {
    Vec2 min;
    Vec2 max;
    bool operator==(const Bounds2 &) const = default;
};

struct BoardSide {
    Vec2 from;
    Vec2 to;
    bool operator==(const BoardSide &) const = default;
};

struct Board {
    std::string name;
    // Corners of a closed polygon; side k runs from corner k to corner k + 1,
    // the last side back to corner 0.
    std::vector<Vec2> outline;
    double z_mm = 0;
    std::optional<double> thickness_mm;
    // Ground height per corner; an absent element (null in the file) is the board's top.
    std::vector<std::optional<double>> edge_z_mm;
    bool free_edge = false;
    std::vector<std::size_t> free_sides; // side indices, checked where used
    std::vector<std::size_t> wall_sides;
    std::vector<std::size_t> backdrop_sides;
    std::optional<double> backdrop_mm;
    std::vector<ProfilePoint> edge_profile;
    std::vector<std::array<double, 2>> free_spans; // (from, to) along the edge, mm
    std::string plan;
    std::string module;
    std::string layer;
    bool operator==(const Board &) const = default;

    std::optional<Bounds2> bounds() const;
    static Board rectangle(std::string name, double width, double depth);
    // Side `k` of the outline; an error naming the board when there is no such side.
    Result<BoardSide> side(std::size_t k) const;
    // Ground height at corner `k`: its `edge_z_mm` entry, else the board's top.
    // An error when `k` is not a corner or `edge_z_mm` is given but has no
    // entry for it.
    Result<double> corner_ground_z(std::size_t k) const;
    // Checks every side index list against the outline.
    Status check_sides() const;
};

// Lines and shapes only: the room, walls, notes.
struct Drawing {
    std::string layer;
    std::vector<Vec2> points;
    bool closed = false;
    std::string name;
    std::optional<std::array<std::uint8_t, 3>> fill; // r, g, b
    std::string plan;
    bool operator==(const Drawing &) const = default;
};

// A block of the user's own size standing in for a building.
struct Placeholder {
    std::string name;
    double length_mm = 0;
    double width_mm = 0;
    double height_mm = 0;
    bool round = false;
    bool operator==(const Placeholder &) const = default;

    // Footprint at (x, y) turned by `heading` degrees: 48 points for a
    // round block, 4 for a box.
    std::vector<Vec2> outline(double x, double y, double heading) const;
    // "box 100x50x30" / "round 12.3x10x5"; sizes rounded to 0.1 mm.
    std::string code() const;
    static std::optional<Placeholder> parse_code(std::string_view text);
};

struct Building {
    std::string id;
    std::string maker;
    std::string part_no;
    Vec2 pos;
    double heading = 0;
    std::optional<double> z;
    std::string layer; // a building has no plan
    std::optional<Placeholder> placeholder;
    bool operator==(const Building &) const = default;
};

struct Scene {
    std::string id;
    std::string label;
    std::string name;
    Vec2 pos;
    double radius_mm = 0;
    std::string note;
    bool operator==(const Scene &) const = default;
};

struct Hatch {
    std::string id;
    std::string name;
    std::vector<Vec2> outline;
    bool operator==(const Hatch &) const = default;
};

struct PhotoRef {
    std::string id;
    std::string name;
    std::string path;
    Vec3 camera;
    Vec3 target;
    double fov_deg = 40;
    double opacity = 0.5;
    bool operator==(const PhotoRef &) const = default;
};

// A bridge or ramp kit placed on the track.
struct Bridge {
    std::string id;
    KitRef kit;
    std::string edge;
    double offset_mm = 0;
    double length_mm = 0;
    bool operator==(const Bridge &) const = default;
};

} // namespace cv
