/*
 * Turns the layout's open end nodes into positions and headings by two lookups per node, skipping
 * a node when either gives nothing, so the result can be shorter than the node list.
 */
#include "app/tools/open_ends.hpp"

#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::gui::tools {

std::vector<OpenEnd> open_end_poses(const Layout &l) {
    std::vector<OpenEnd> out;
    for (const std::string &node : open_end_nodes(l)) {
        std::optional<EdgeEnd> end = open_end_at(l, node);
        if (!end)
            continue;
        std::optional<EndPose> pose = end_pose(l, *end);
        if (!pose)
            continue;
        out.push_back(OpenEnd{*end, Vec2{pose->x, pose->y}, pose->heading});
    }
    return out;
}

} // namespace cv::gui::tools
