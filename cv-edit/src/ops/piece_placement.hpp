#pragma once
// Records the editing operations build when they put library pieces and
// track edges into a layout, and the end a chain of pieces continues from.

#include <optional>
#include <string>
#include <vector>

#include "cv/layout/plan_edit.hpp"
#include "cv/layout/track.hpp"

namespace cv {
struct Layout;
}

namespace cv::edit {

// A piece attached at `at` by its port `port`: no pose, no height, the
// default layer, no values.
AddedPiece added_piece_at_end(std::string id, std::string system, std::string part_no, EdgeEnd at,
                              std::size_t port);
// A track edge of that geometry and its length, everything else at the
// layout's defaults.
Edge edge_from_geometry(std::string id, std::string a, std::string b, Geometry geometry, PieceRef source);

namespace combos {

struct OpenEndPose {
    EdgeEnd end;
    EndPose pose;
    bool operator==(const OpenEndPose &) const = default;
};

// For each node in order, its open end when that lies on one of `edges`, with its pose.
std::vector<OpenEndPose> open_end_poses(const Layout &l, const std::vector<std::string> &nodes,
                                        const std::vector<std::string> &edges);
// Of the open ends on `edges` away from the origin (x > 1 mm or |y| > 1 mm),
// the one with the largest |y|, the later on a tie.
std::optional<OpenEndPose> continuation_end(const Layout &l, const std::vector<std::string> &edges);

} // namespace combos
} // namespace cv::edit
