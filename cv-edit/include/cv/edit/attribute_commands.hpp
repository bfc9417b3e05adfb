#pragma once
// The edit commands that mark placed track: they act on whole pieces (the
// edge ids they are given are widened to every edge of each piece one of
// them belongs to; flexible track counts edge by edge). Ids that name no
// edge are ignored, so a command whose ids match nothing changes nothing.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::edit::command {

// Calls `mark` on each edge of the widened set, in the layout's order, and
// returns the set.
std::set<std::string> mark_pieces(Layout &l, const std::vector<std::string> &edges,
                                  const std::function<void(Edge &)> &mark);

} // namespace cv::edit::command
