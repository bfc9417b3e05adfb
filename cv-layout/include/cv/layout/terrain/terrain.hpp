#pragma once
// The terrain of a layout as the user authored it: ground heights (contour
// lines, height points, the sculpted grid, profiles), walls, water, tunnel
// portals, vegetation, pole lines, roads, squares and ground covers. Lengths
// are millimetres in plan (x, y) and in height; default member initialisers
// are the values an absent key takes in the layout file. The ground mesh and
// everything else computed from these records lives outside them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/base/types.hpp"
#include "cv/layout/scenery.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

enum class TreeKind : std::uint8_t { spruce, pine, beech, birch, bush };
enum class CoverKind : std::uint8_t { meadow, field, gravel, water };
enum class RoadSurface : std::uint8_t { asphalt, cobbles, gravel };
enum class WallStyle : std::uint8_t { natural_stone, ashlar, concrete, brick, rock };

// The two curve handles of one outline point; every terrain outline keeps a
// list of them beside its points (empty for straight sides).
struct Handles {
    Vec2 back;  // towards the previous point
    Vec2 ahead; // towards the next point
    bool operator==(const Handles &) const = default;
};

// A single point of fixed ground height.
struct HeightPoint {
    double x = 0;
    double y = 0;
    double height_mm = 0;
    bool operator==(const HeightPoint &) const = default;
};

struct HeightField;

// Offsets added to the ground height on a regular grid, row by row, x
// varying fastest: `tenths[col + nx * row]` belongs to the node at
// origin + (col, row) * cell_mm. A value of 10 is 1 mm. The counts are kept
// as the file gives them; `sculpt_node_count` says whether they fit.
struct Sculpt {
    Vec2 origin;
    double cell_mm = 0;
    std::size_t nx = 0;
    std::size_t ny = 0;
    std::vector<std::int32_t> tenths;
    bool operator==(const Sculpt &) const = default;

    // A grid of nx × ny zeros; none when that many nodes cannot be counted
    // or exceed the ground grid's limit.
    static std::optional<Sculpt> create(Vec2 origin, double cell_mm, std::size_t nx,
                                        std::size_t ny);
    // mm, bilinear between the nodes; 0 outside and on an unusable grid.
    double offset_at(Vec2 p) const;
    // The raise brush: a raised cosine of `amount_mm` at the centre, nothing
    // at `radius_mm`; a negative amount lowers. Entries saturate at i32.
    void raise(Vec2 centre, double radius_mm, double amount_mm);
    // The smooth brush: inner nodes move towards their four neighbours'
    // mean, by `strength` (at most 1) at the centre. `ground` is the ground
    // without the sculpt, or null for flat ground at 0.
    void smooth(const HeightField *ground, Vec2 centre, double radius_mm, double strength);
    // Grows the grid (never shrinks it) so that the rectangle lies inside;
    // unchanged when the grown grid would pass the ground grid's limit.
    void grow_to_cover(Vec2 min, Vec2 max);
};

// A contour line: the ground passes through it at `height_mm`.
struct Contour {
    std::vector<Vec2> points;
    std::vector<Handles> handles;
    double height_mm = 0;
    bool flat = false; // a plateau: flat at this height inside the line too
    bool operator==(const Contour &) const = default;
};

// The settings of one tunnel portal, standing where hidden track meets open
// track. Unset sizes and style come from the terrain's defaults.
struct Portal {
    std::string node;
    double shift_mm = 0; // out along the open track (+) or into the tunnel (-)
    std::optional<double> width_mm;
    std::optional<double> height_mm; // above the track's base
    std::optional<WallStyle> style;
    std::optional<double> cliff_mm;  // a rock face this far either side
    std::optional<std::string> with; // the other track's node of a double-track portal
    bool operator==(const Portal &) const = default;
};

struct Forest {
    std::vector<Vec2> outline; // closed polygon
    std::vector<Handles> handles;
    double per_m2 = 0;                            // trees per square metre
    std::vector<std::pair<TreeKind, double>> mix; // kind and relative weight
    double min_mm = 0;                            // tree heights
    double max_mm = 0;
    u64 seed = 0; // the same forest grows the same trees
    bool operator==(const Forest &) const = default;
};

struct Tree {
    Vec2 pos;
    TreeKind kind = TreeKind::spruce;
    double height_mm = 0;
    bool operator==(const Tree &) const = default;
};

// Telegraph poles along a run of edges; each pair is an edge id and whether
// the run follows that edge in its own direction.
struct PoleLine {
    std::vector<std::pair<std::string, bool>> run;
    double spacing_mm = 0;
    bool left = false; // false: poles on the right of the track
    bool operator==(const PoleLine &) const = default;
};

// A retaining wall; its high side is on the left as drawn. `top` and `foot`
// give heights along the line and take precedence over `high_mm`/`low_mm`.
struct Wall {
    std::vector<Vec2> points;
    std::vector<Handles> handles;
    std::optional<double> high_mm;
    std::optional<double> low_mm;
    std::optional<double> thickness_mm; // none: 15 mm at 1:87, scaled
    std::optional<WallStyle> style;
    std::vector<ProfilePoint> top;
    std::vector<ProfilePoint> foot;
    bool operator==(const Wall &) const = default;
};

// A height profile drawn across the layout, optionally built as a frame.
struct Profile {
    std::vector<Vec2> points;
    std::vector<Handles> handles;
    std::vector<ProfilePoint> heights;
    bool frame = false; // listed in the cut list
    std::string name;
    std::vector<double> sampled;
    bool operator==(const Profile &) const = default;
};

struct Road {
    std::vector<Vec2> points; // centre line
    std::vector<Handles> handles;
    double width_mm = 0;
    RoadSurface surface = RoadSurface::asphalt;
    bool closed = false;
    // Per centre-line point, the height the surface is held at; none where free.
    std::vector<std::optional<double>> heights;
    // Indices of points from which the road to the next point is a bridge;
    // checked against `points` where used (`road_bridge_spans`).
    std::vector<std::size_t> bridges;
    std::optional<std::uint16_t> barrier_address; // none: barriers work by themselves
    bool operator==(const Road &) const = default;
};

struct Square {
    std::vector<Vec2> outline;
    std::vector<Handles> handles;
    double level_mm = 0;
    RoadSurface surface = RoadSurface::asphalt;
    bool operator==(const Square &) const = default;
};

struct GroundCover {
    std::vector<Vec2> outline;
    std::vector<Handles> handles;
    CoverKind kind = CoverKind::meadow;
    bool operator==(const GroundCover &) const = default;
};

// A step across a river: the reach beyond the line has `level_mm`.
struct WaterStep {
    std::array<Vec2, 2> line{};
    double level_mm = 0;
    bool operator==(const WaterStep &) const = default;
};

struct Water {
    std::vector<Vec2> outline;
    std::vector<Handles> handles;
    double level_mm = 0;
    std::optional<double> depth_mm;
    std::vector<WaterStep> steps;
    bool operator==(const Water &) const = default;
};

// The members of the terrain, an aggregate as the layout's are; use
// `Terrain`.
struct TerrainMembers {
    std::optional<double> cell_mm; // the ground grid's cell size
    std::vector<Contour> contours;
    std::vector<HeightPoint> points;
    std::optional<Sculpt> sculpt;
    std::vector<Wall> walls;
    std::vector<Water> waters;
    std::vector<Portal> portals;
    std::optional<WallStyle> portal_style;  // for portals without a style of their own
    std::optional<double> pier_interval_mm; // none: 200 mm at 1:87, scaled; at least 20
    std::vector<Forest> forests;
    std::vector<Tree> trees;
    std::vector<PoleLine> pole_lines;
    std::vector<Road> roads;
    std::vector<Square> squares;
    std::vector<GroundCover> covers;
    std::vector<Profile> profiles;
    bool skin = false; // the ground bends smoothly across profiles and height points
    std::optional<double> track_height_mm; // none: 11 mm where portals are sized
    std::optional<double> roadbed_half_mm; // none: 25 mm at 1:87, scaled
    bool operator==(const TerrainMembers &) const = default;
};

// Copied, moved, compared and destroyed out of line, as the layout is. It
// adds no members.
struct Terrain : TerrainMembers {
    Terrain() = default;
    Terrain(const Terrain &);
    Terrain(Terrain &&) noexcept;
    Terrain &operator=(const Terrain &);
    Terrain &operator=(Terrain &&) noexcept;
    ~Terrain();
    bool operator==(const Terrain &) const;
};

} // namespace cv
