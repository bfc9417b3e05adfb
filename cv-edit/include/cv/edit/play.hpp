#pragma once
// Joint play of sectional track: every rail joint lets the next piece shift
// and turn a little. The check here reports joints whose gap uses most of
// that play, or more than all of it.

#include <string>
#include <vector>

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

} // namespace cv::edit::play
