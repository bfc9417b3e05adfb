#pragma once
// The open ends of a layout and their poses, answered from maps built in one
// pass: `open_end_at` and `end_pose` look edges and nodes up by a scan of
// the lists, which the report would do once per open end.
//
// The answers are those of `open_end_at` and `end_pose`: the first turnout
// at a node decides there; else an open track end gives the first edge end
// at the node (end a before end b of one edge); the pose takes the first
// edge and node with their ids.

#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::edit::detail {

class OpenEndIndex {
public:
    // Answers for the given nodes (and the edges and nodes their ends need).
    OpenEndIndex(const Layout &l, const std::vector<std::string> &nodes);
    std::optional<EdgeEnd> open_end_at(std::string_view node) const;
    std::optional<EndPose> end_pose(const EdgeEnd &end) const;
    // The node record `end_pose` takes the position from, and the edge it
    // takes the heading from.
    const Node *end_node(const EdgeEnd &end) const;
    const Edge *end_edge(const EdgeEnd &end) const { return edge(end.edge); }
    // The heading out of the track at `end` of `e`, over its nominal length.
    static double heading_out(const Edge &e, End end);

private:
    const Edge *edge(std::string_view id) const;

    std::unordered_map<std::string_view, const Turnout *> turnout_at_;
    std::unordered_map<std::string_view, bool> open_track_end_;
    std::unordered_map<std::string_view, EdgeEnd> first_end_at_;
    std::unordered_map<std::string_view, const Edge *> edges_;
    std::unordered_map<std::string_view, const Node *> nodes_;
};

} // namespace cv::edit::detail
