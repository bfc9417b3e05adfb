#pragma once
// The track graph: nodes joined by edges that carry a plan geometry, and the
// small records that hang off them (track ends, rail gaps).
//
// Field order is the written key order of the layout file; default member
// initialisers are the file's defaults.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/layout/geom.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

enum class End : std::uint8_t { A, B };
enum class Rail : std::uint8_t { both, left, right };
enum class TrackClass : std::uint8_t { main, branch, station, siding, hidden, tram };
enum class RailLook : std::uint8_t { new_, used, rusty };
enum class SleeperKind : std::uint8_t { wood, weathered, concrete };
enum class BallastColour : std::uint8_t { granite, basalt, brown_grey, rust, mixed, none };

inline End other_end(End e) {
    return e == End::A ? End::B : End::A;
}

struct Node {
    std::string id;
    Vec3 pos; // z is the rail height at the node
    bool operator==(const Node &) const = default;
};

struct EdgeEnd {
    std::string edge;
    End end = End::A;
    bool operator==(const EdgeEnd &) const = default;
};

// The library piece an edge belongs to.
struct PieceRef {
    // Number of the placed piece within its plan; 1000000 + n for "p<n>"
    // added through the plan edits.
    std::size_t index = 0;
    std::string part_no;
    std::optional<std::string> leg;
    std::string plan; // empty: the layout's own plan
    bool operator==(const PieceRef &) const = default;
};

inline constexpr std::size_t kAddedPieceIndexBase = 1000000;
// The part number every edge of a flexible track carries.
inline constexpr std::string_view kFlexPartNo = "flex";

struct KitRef {
    std::string maker;
    std::string part_no;
    bool operator==(const KitRef &) const = default;
};

// A shift of an edge's drawn ends onto its nodes, for the simulation view:
// derived from the layout by `fit_edge_ends`, never part of the file.
struct EndShift {
    Vec2 a;
    Vec2 b;
    bool operator==(const EndShift &) const = default;
};

// The members of an edge, an aggregate as the layout's are; use `Edge`.
struct EdgeMembers {
    std::string id;
    std::string a; // node at end A, where the geometry starts
    std::string b; // node at end B
    Geometry geometry;
    double length_mm = 0; // nominal length: the unit of every distance along the edge
    double height_a = 0;
    double height_b = 0;
    PieceRef source;
    std::string layer;
    std::optional<double> slope_a; // rise per unit length at A, in the direction A to B
    std::optional<double> slope_b;
    bool tunnel = false;
    bool catenary = false;
    bool bridge = false;
    std::optional<KitRef> support;
    std::optional<BallastColour> ballast;
    std::optional<SleeperKind> sleepers;
    std::optional<RailLook> rails;
    std::optional<TrackClass> track_class;
    bool pinned = false;
    bool closure = false;
    bool guide = false;

    bool operator==(const EdgeMembers &) const = default;
};

// Copied, moved, compared and destroyed out of line, as the layout is. It
// adds no members.
struct Edge : EdgeMembers {
    Edge() = default;
    Edge(const Edge &);
    Edge(Edge &&) noexcept;
    Edge &operator=(const Edge &);
    Edge &operator=(Edge &&) noexcept;
    ~Edge();
    bool operator==(const Edge &) const;

    const std::string &node_at(End e) const { return e == End::A ? a : b; }
    bool is_flex() const { return source.part_no == kFlexPartNo; }

    double geometry_length() const;
    // Distance on the geometry for a nominal distance `s`.
    double geometry_distance(double s) const;
    // Pose at nominal distance `s`.
    Pose pose_at(double s) const;
    // The same, with the drawn ends moved by `shift`, blended linearly along
    // the edge.
    Pose pose_at(double s, const std::optional<EndShift> &shift) const;
    double height_at(double s) const;
    double slope_at(double s) const;
    double max_slope() const;
    Vec3 point_3d_at(double s) const;
    // Points from `from` to `to` (nominal mm), at most 100001, never finer than 0.1 mm.
    std::vector<Vec3> sample_range(double from, double to, double step) const;
    // How many equal steps `sample_range` takes: 1 on straight track, else
    // the span over `step` (at least 0.1 mm) rounded up, 1 to 100000.
    std::size_t range_steps(double from, double to, double step) const;
};

// A marked end of track: a buffer stop, or an open end to continue from.
struct TrackEnd {
    std::string node;
    bool buffer = false;
    bool operator==(const TrackEnd &) const = default;
};

struct Gap {
    std::string id; // "g<n>"
    std::string edge;
    double offset_mm = 0; // nominal distance from end A
    Rail rail = Rail::both;
    bool operator==(const Gap &) const = default;
};

// The piece id of an edge or port id: the text before the first ".".
std::string_view piece_id_of(std::string_view id);

} // namespace cv
