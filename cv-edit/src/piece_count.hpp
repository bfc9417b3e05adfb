#pragma once
// How many pieces a set of edges belongs to: users count pieces, not edges.
// A placed or imported piece is keyed by its plan and index, a flexible
// track by its flex id (the edge id up to its first point).

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::edit {

// Ids that name no edge of `l` add nothing; an edge is looked up by id (the
// first with that id), so a record of another layout counts as its id does.
std::size_t piece_count(const Layout &l, const std::vector<Edge> &edges);
std::size_t piece_count(const Layout &l, const std::set<std::string> &edge_ids);
// Every edge of the layout.
std::size_t piece_count(const Layout &l);

} // namespace cv::edit
