#pragma once
// Joint play of sectional track: every rail joint lets the next piece shift
// and turn a little. The check here reports joints whose gap uses most of
// that play, or more than all of it.

#include <cstddef>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::edit::play {

// One node where exactly two pieces meet. Pieces are the edges of one placed
// piece; each flex edge is a piece of its own.
struct Joint {
    std::string node;
    EdgeEnd first;
    EdgeEnd second;
    double offset_mm = 0; // plan distance between the two edges' own end points
    double angle_deg = 0; // heading misfit, >= 0
    double play_mm = 0;
    double play_deg = 0;
    bool operator==(const Joint &) const = default;
};

// The play of one edge: zero for flexible track, else its part's play in
// the track library.
tracklib::JointPlay edge_play(const Layout &l, const tracklib::Library &lib, const Edge &e,
                              const std::vector<std::string> &systems);

// Every joint, by node id in byte-wise order.
std::vector<Joint> joints(const Layout &l, const tracklib::Library &lib);

// The `joints` check ("Joint play"): "issue-joint-play" above half of the
// play, "issue-joint-beyond" above all of it.
std::vector<Issue> joint_play_check(const Layout &l, const tracklib::Library &lib);

// A joint as the track's shape gives it (play 0), with its two edges'
// positions: the check's first part, kept while the shape stands
// (checks/track_shape.hpp). The play is the library's, looked up each run.
struct JointShape {
    Joint joint;
    std::size_t first_edge = 0, second_edge = 0;
};
// The joints that do not close tight, in node order.
std::vector<JointShape> joint_shapes(const Layout &l);
// The joints with their play; `shapes` are of `l`'s track.
std::vector<Joint> with_play(const Layout &l, const tracklib::Library &lib, const std::vector<JointShape> &shapes);
std::vector<Issue> joint_play_check(const Layout &l, const tracklib::Library &lib,
                                    const std::vector<JointShape> &shapes);

// What closing a gap within the joints' play took.
struct SpreadReport {
    double offset_mm = 0; // plan distance of the two ends before the spread
    double angle_deg = 0; // heading misfit before the spread, >= 0
    double play_mm = 0;   // summed over the joints
    std::size_t joints = 0; // the chain's joints and the closing joint
    double max_share = 0; // the largest fraction of its own play one joint uses
    bool operator==(const SpreadReport &) const = default;
};

// Closes the gap between two open ends that cannot move by spreading it
// over the rail joints of the chain of pieces between them: the pieces
// beyond each joint turn and slide a little, each joint taking a part that
// grows with the square of its play (a joint between two plain straights
// is ten times stiffer), then the ends are joined. Fails when a joint would
// need more than its play, or a piece that must move is pinned. On failure
// the layout may have been changed; callers work on a copy.
[[nodiscard]] Result<SpreadReport> spread_gap(Layout &l, const tracklib::Library &lib,
                                              const EdgeEnd &first, const EdgeEnd &second);

} // namespace cv::edit::play
