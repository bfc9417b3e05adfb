/*
 * Finds the edges with either end at a node, skipping excluded ids; an edge with both ends there
 * is listed once, in edge order.
 */
#include "cv/edit/piece_values.hpp"

namespace cv::edit::piece_values {

std::vector<std::string> other_edges_at_node(std::span<const Edge> edges, const std::set<std::string> &excluded,
                                             std::string_view node) {
    std::vector<std::string> out;
    for (const Edge &e : edges)
        if ((e.a == node || e.b == node) && !excluded.contains(e.id))
            out.push_back(e.id);
    return out;
}

} // namespace cv::edit::piece_values
