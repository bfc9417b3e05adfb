#pragma once
// The plan's open ends with their poses, in the order the tools search them.

#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui::tools {

struct OpenEnd {
    EdgeEnd end;
    Vec2 pos;           // mm
    double heading = 0; // degrees, out of the track
    bool operator==(const OpenEnd &) const = default;
};

// For every node of `open_end_nodes`, in that order, its open end with the
// end's pose; a node without an open end and an end without a pose are
// left out.
std::vector<OpenEnd> open_end_poses(const Layout &l);

} // namespace cv::gui::tools
