#pragma once
// Placing a part definition on the plan: its roads sampled and moved to a
// target pose, the edge shape of each road, and the switch records a
// turnout, slip or crossover brings. Edge shapes are the layout's own
// `Geometry`; the switch records are the library's, which the layout model
// copies into its turnouts.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cv/layout/geom.hpp"
#include "cv/layout/vec.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/part_def.hpp"

namespace cv::tracklib {

// How a road's edge is drawn: one straight, one arc, else a polyline.
struct ShapeStraight {
    bool operator==(const ShapeStraight &) const = default;
};
struct ShapeArc {
    double radius = 0;
    double sweep_deg = 0;
    bool operator==(const ShapeArc &) const = default;
};
struct ShapePolyline {
    bool operator==(const ShapePolyline &) const = default;
};
using RoadShape = std::variant<ShapeStraight, ShapeArc, ShapePolyline>;

RoadShape road_shape(const Road &r);

struct PlacedRoad {
    std::string name;
    std::vector<Pose> poses; // plan coordinates, along the road
    std::size_t a = 0;
    std::size_t b = 0;
    RoadShape shape;
    bool operator==(const PlacedRoad &) const = default;
};

struct PlacedGeometry {
    std::vector<PlacedRoad> roads; // in road order
    std::vector<Vec2> points;      // plan position of each point
    bool operator==(const PlacedGeometry &) const = default;
};

// Poses along the road in the part's frame: the start, then each straight's
// end and about one pose per 5 mm of arc (at least 2, at most
// kMaxSamplesPerSegment per arc). Only the start pose when `r.a` is not a
// point of `def`.
std::pair<std::vector<Pose>, RoadShape> road_poses(const PartDef &def, const Road &r);

// Places `def` so that point `anchor` lies at (x, y) with the part extending
// in direction `heading`. None when `anchor` is not a point of `def`.
std::optional<PlacedGeometry> place_geometry(const PartDef &def, std::size_t anchor, double x,
                                             double y, double heading);

// The edge of one placed road; an empty polyline for no poses.
Geometry road_geometry(const std::vector<Pose> &poses, const RoadShape &shape);

// The precedence of a road name where a switch's legs are ordered:
// "straight", "diverging", "left", "right", then every other name.
int road_precedence(std::string_view name);
// Stable-sorts road indices of `def` by (precedence, name bytes).
void order_roads(const PartDef &def, std::vector<std::size_t> &indices);

struct SwitchLeg {
    std::string name; // the road's name
    std::string edge; // the edge id of the road
    bool at_b = false; // the edge's end at the switch is its b (else a)
    bool operator==(const SwitchLeg &) const = default;
};

struct SwitchPosition {
    std::string name;
    std::size_t leg = 0; // index into the switch's legs
    bool operator==(const SwitchPosition &) const = default;
};

struct PlacedSwitch {
    std::string id;
    std::string node;
    std::string part_no;
    std::vector<SwitchLeg> legs;
    std::vector<SwitchPosition> positions;
    std::string default_position;
    std::optional<Trailing> trailing;
    std::optional<cv::u64> switch_time_ms;
    bool operator==(const PlacedSwitch &) const = default;
};

struct SwitchNames {
    // The switch id for a point index; no index for a plain turnout.
    std::function<std::string(std::optional<std::size_t>)> switch_id;
    std::function<std::string(std::string_view road)> edge_id;
    std::function<std::string(std::size_t point)> node_id;
};

// The switches a placed part brings: one at point 0 of a turnout; one at
// every connection point touched by two or more roads of a slip or
// crossover; none for other kinds. Road indices out of range are skipped.
std::vector<PlacedSwitch> place_part(const SwitchNames &names, std::string_view part_no,
                                     const PartDef &def);

} // namespace cv::tracklib
