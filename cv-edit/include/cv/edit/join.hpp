#pragma once
// Joining open track ends: measuring the gap between two ends, closing it by
// moving a free strand, by bending, or within the joints' play, and finding
// open ends that lie close to each other.
//
// The strand of an end is the track connected to its edge up to pinned track
// (`transform::connected_track` with `stop_at_pinned`).

#include <set>
#include <string>
#include <vector>

#include "cv/edit/join_new_piece.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit::join {

// Into (-180, 180]: the remainder of a truncating division by 360, then
// folded.
double normalise(double deg);

// Each open end of `edges` with the nearest open end of other track no more
// than `tolerance_mm` away (an exact tie keeps the one first in open-end
// order), nearest pair first. Headings are not tested, only reported.
std::vector<command::EndPair> close_end_pairs(const Layout &l, const std::set<std::string> &edges,
                                              double tolerance_mm);

} // namespace cv::edit::join
