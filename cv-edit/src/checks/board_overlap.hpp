#pragma once
// The check "boards": boards at one height that lie partly over each
// other, as "Make boards" makes them from two shapes drawn overlapping.
// Where both lie the first in the plan's order is the board, but each is
// still framed and cut whole, and a user takes the two for one.

#include <vector>

#include "cv/layout/issue.hpp"

namespace cv {
struct Layout;
}

namespace cv::edit {

// One warning per pair of boards (objects "board-<n>", counted from 1 in
// the plan's order) whose tops lie within 0.5 mm of each other and whose
// outlines share at least 1 cm², with the shared area and its middle.
std::vector<Issue> board_overlap_issues(const Layout &l);

} // namespace cv::edit
