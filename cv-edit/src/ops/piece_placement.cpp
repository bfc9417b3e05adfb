/*
 * Builds the records for a new piece or edge and finds the open ends that a set of edges leaves in
 * a layout. continuation_end picks one end from what open_end_poses lists, and that list follows
 * the order of the nodes passed in, which decides ties.
 */
#include "ops/piece_placement.hpp"

#include <algorithm>
#include <cmath>

#include "cv/layout/geom.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/layout.hpp"
#include "open_end_index.hpp"

namespace cv::edit {

AddedPiece added_piece_at_end(std::string id, std::string system, std::string part_no, EdgeEnd at,
                              std::size_t port) {
    AddedPiece p;
    p.id = std::move(id);
    p.system = std::move(system);
    p.part_no = std::move(part_no);
    p.at = std::move(at);
    p.port = port;
    return p;
}

Edge edge_from_geometry(std::string id, std::string a, std::string b, Geometry geometry, PieceRef source) {
    Edge e;
    e.id = std::move(id);
    e.a = std::move(a);
    e.b = std::move(b);
    // Measured before the geometry is moved out on the next line.
    e.length_mm = length(geometry);
    e.geometry = std::move(geometry);
    e.source = std::move(source);
    return e;
}

namespace combos {

std::vector<OpenEndPose> open_end_poses(const Layout &l, const std::vector<std::string> &nodes,
                                        const std::vector<std::string> &edges) {
    std::vector<OpenEndPose> out;
    const edit::detail::OpenEndIndex index(l, nodes);
    for (const std::string &n : nodes) {
        auto end = index.open_end_at(n);
        if (!end || std::find(edges.begin(), edges.end(), end->edge) == edges.end())
            continue;
        auto pose = index.end_pose(*end);
        if (!pose)
            continue;
        out.push_back(OpenEndPose{*end, *pose});
    }
    return out;
}

std::optional<OpenEndPose> continuation_end(const Layout &l, const std::vector<std::string> &edges) {
    std::optional<OpenEndPose> best;
    for (OpenEndPose &c : open_end_poses(l, open_end_nodes(l), edges)) {
        // Distances are from the layout's origin: ends at (0, 0) or (-50, 0) are passed over,
        // while (100, 0) and (-50, 30) stay.
        if (!(c.pose.x > 1 || std::abs(c.pose.y) > 1))
            continue;
        // The end farthest sideways wins, on either side; at y = -30 and then y = 30 the later one
        // is taken.
        if (!best || std::abs(c.pose.y) >= std::abs(best->pose.y))
            best = std::move(c);
    }
    return best;
}

} // namespace combos
} // namespace cv::edit
