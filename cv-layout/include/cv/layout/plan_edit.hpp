#pragma once
// What the user changed on top of imported plans: flexible tracks, deleted
// and added pieces, joins and gaps declared open; plus the poses at edge
// ends and flex ends.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

namespace plan_edit {

// A pair of edge ends: joined (in `bridges`) or declared open (in `open_gaps`).
struct Bridge {
    EdgeEnd a;
    EdgeEnd b;
    bool operator==(const Bridge &) const = default;

    // The same pair in either order.
    bool same_pair(const Bridge &o) const {
        return (a == o.a && b == o.b) || (a == o.b && b == o.a);
    }
};

} // namespace plan_edit

struct AddedPiece {
    std::string id; // "p<n>"
    std::string system;
    std::string part_no;
    std::optional<EdgeEnd> at;
    std::size_t port = 0; // the part's connection point used at `at`
    std::optional<Pose> pose;
    std::optional<double> z;
    std::string layer;
    std::map<std::string, double> values;
    bool operator==(const AddedPiece &) const = default;
};

// A start or end of a flex in open space; `heading` is the direction of
// travel from start to end. Written flat as {"x", "y", "heading"}, the form
// the layout file readers own.
struct FreeEnd {
    double x = 0;
    double y = 0;
    double heading = 0;
    bool operator==(const FreeEnd &) const = default;

    Vec2 pos() const { return {x, y}; }
};

struct FlexPin {
    double x = 0;
    double y = 0;
    double heading = 0;
    std::optional<double> h_in; // handle lengths before and after the pin
    std::optional<double> h_out;
    bool operator==(const FlexPin &) const = default;
};

// A pose at an edge end or a flex end; the heading points out of the
// existing track, into the flex attached there.
struct EndPose {
    double x = 0;
    double y = 0;
    double heading = 0;
    double z = 0;
    bool operator==(const EndPose &) const = default;
};

struct FlexEdit {
    std::string id; // "flex<n>"
    EdgeEnd from;   // not the start when `free_start` is set
    std::optional<FreeEnd> free_start;
    std::optional<EdgeEnd> to;
    std::optional<FreeEnd> free_end; // used when `to` is absent
    std::optional<double> handle_from_mm;
    std::optional<double> handle_to_mm;
    std::string part_no;
    std::optional<double> max_len_mm; // longer runs are cut into pieces
    std::vector<FlexPin> pins;
    bool auto_handles = false;
    bool closure = false;
    std::optional<double> radius_mm;
    std::optional<bool> easement; // written whenever set
    bool guide = false;
    bool operator==(const FlexEdit &) const = default;

    std::string start_node_id() const { return id + ":start"; }
    std::string end_node_id() const { return id + ":end"; }

    std::optional<EndPose> start_pose(const Layout &l) const;
    std::optional<EndPose> end_pose(const Layout &l) const;
};

struct PlanEdits {
    std::vector<FlexEdit> flex;
    std::vector<std::string> deleted; // `PlanPiece` texts
    std::vector<plan_edit::Bridge> bridges;
    std::vector<plan_edit::Bridge> open_gaps;
    std::vector<AddedPiece> added;
    bool operator==(const PlanEdits &) const = default;

    bool empty() const {
        return flex.empty() && deleted.empty() && bridges.empty() && open_gaps.empty() &&
               added.empty();
    }
};

// A placed piece of a plan: "<plan>:<index>", or "<index>" for the own plan.
struct PlanPiece {
    std::string plan;
    std::size_t index = 0;
    bool operator==(const PlanPiece &) const = default;

    std::string fmt() const;
};

// None for flexible track.
std::optional<PlanPiece> plan_piece(const Edge &e);

// Pose at an edge end (node position and height, heading out of the edge);
// none when the edge or its node is missing.
std::optional<EndPose> end_pose(const Layout &l, const EdgeEnd &end);

// Ids of the nodes and edges of a flex laid as `pieces` pieces.
std::string flex_edge_id(const std::string &flex_id, std::size_t piece, std::size_t pieces);
std::string flex_joint_id(const std::string &flex_id, std::size_t joint);

} // namespace cv
