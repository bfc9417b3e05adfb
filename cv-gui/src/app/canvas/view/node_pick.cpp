/*
 * Walks the candidate ids in order, drops those the drawn plan marks unpickable or that yield no
 * distance, and lets the shared canvas picking step keep the best within the tolerance.
 */
#include "app/canvas/view/node_pick.hpp"

#include "app/core/editor.hpp"
#include "app/canvas/tools/canvas_pick.hpp"

namespace cv::gui {

std::optional<NodeHit> nearest_node(const Editor &ed, Vec2 p, double tolerance,
                                    std::span<const std::string> candidates) {
    const Layout &l = ed.layout();
    canvas_pick::Nearest<std::string> best;
    for (const std::string &id : candidates) {
        if (ed.drawn_plan().unpickable_nodes.contains(id))
            continue;
        if (std::optional<double> d = canvas_pick::node_distance(l, id, p))
            canvas_pick::nearest_within_step(tolerance, best, {id, *d, 0});
    }
    if (!best.candidate)
        return std::nullopt;
    return NodeHit{*best.candidate, best.distance};
}

// Takes a temporary list; the span over it stays valid until the call returns, and the hit owns
// its id.
std::optional<NodeHit> nearest_node(const Editor &ed, Vec2 p, double tolerance,
                                    std::vector<std::string> &&candidates) {
    return nearest_node(ed, p, tolerance, std::span<const std::string>(candidates));
}

} // namespace cv::gui
