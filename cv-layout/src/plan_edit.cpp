/*
 * Works out the poses and ids that a flex edit needs. A pose comes either from an edge end looked
 * up in the layout or from a free point, which borrows its height from a node. Headings at an
 * edge's end point out of the edge, so end A is turned by 180 degrees.
 */
#include "cv/layout/plan_edit.hpp"

#include <fmt/format.h>

#include "cv/layout/layout.hpp"

namespace cv {

std::string PlanPiece::fmt() const {
    return plan.empty() ? fmt::format("{}", index) : fmt::format("{}:{}", plan, index);
}

std::optional<PlanPiece> plan_piece(const Edge &e) {
    if (e.is_flex())
        return std::nullopt;
    return PlanPiece{e.source.plan, e.source.index};
}

std::optional<EndPose> end_pose(const Layout &l, const EdgeEnd &end) {
    const Edge *e = edge_by_id(l, end.edge);
    if (!e)
        return std::nullopt;
    // The nominal length, unscaled, as the flex tools expect.
    double heading = end.end == End::B ? pose_at(e->geometry, e->length_mm).heading
                                       : pose_at(e->geometry, 0).heading + 180.0;
    const Node *n = node_by_id(l, e->node_at(end.end));
    if (!n)
        return std::nullopt;
    return EndPose{n->pos.x, n->pos.y, heading, n->pos.z};
}

std::optional<EndPose> FlexEdit::start_pose(const Layout &l) const {
    if (free_start) {
        const Node *n = node_by_id(l, start_node_id());
        // A start node not yet in the layout puts the free start at height 0.
        return EndPose{free_start->x, free_start->y, free_start->heading, n ? n->pos.z : 0.0};
    }
    return cv::end_pose(l, from);
}

std::optional<EndPose> FlexEdit::end_pose(const Layout &l) const {
    // An end joined to an edge takes precedence over a free one.
    if (to)
        return cv::end_pose(l, *to);
    if (!free_end)
        return std::nullopt;
    double z = 0;
    if (const Node *n = node_by_id(l, end_node_id())) {
        z = n->pos.z;
    } else {
        // With no end node to read, the flex stays level with its start.
        auto s = start_pose(l);
        if (!s)
            return std::nullopt;
        z = s->z;
    }
    return EndPose{free_end->x, free_end->y, free_end->heading + 180.0, z};
}

std::string flex_edge_id(const std::string &flex_id, std::size_t piece, std::size_t pieces) {
    // A single piece keeps the plain id; for flex "f", piece 2 of 3 is "f.2".
    return pieces == 1 ? flex_id : fmt::format("{}.{}", flex_id, piece);
}

std::string flex_joint_id(const std::string &flex_id, std::size_t joint) {
    return fmt::format("{}:j{}", flex_id, joint);
}

} // namespace cv
