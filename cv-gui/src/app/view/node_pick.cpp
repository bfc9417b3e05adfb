/*
 * Finds the candidate node closest to a plan point in one pass over the ids, passing over
 * unpickable and unknown ones.
 */
#include "app/view/node_pick.hpp"

#include "app/app.hpp"

namespace cv::gui {

std::optional<NodeHit> nearest_node(const App &app, Vec2 p, double tolerance,
                                    std::span<const std::string> candidates) {
    const Layout &l = app.layout();
    std::optional<NodeHit> best;
    for (const std::string &id : candidates) {
        if (app.drawn.unpickable_nodes.contains(id))
            continue;
        const Node *n = node_by_id(l, id);
        if (!n)
            continue;
        double d = Vec2::distance(p, n->pos.xy());
        // The tolerance is inclusive, and the strict comparison lets the earlier candidate win a
        // tie: of distances 3, 2, 2 the second is returned.
        if (d <= tolerance && (!best || d < best->distance))
            best = NodeHit{id, d};
    }
    return best;
}

std::optional<NodeHit> nearest_node(const App &app, Vec2 p, double tolerance,
                                    std::vector<std::string> &&candidates) {
    return nearest_node(app, p, tolerance, std::span<const std::string>(candidates));
}

} // namespace cv::gui
