#pragma once
// Helpers of `set_piece_values`, which places a piece again with new values
// for its part's parameters.

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv/layout/track.hpp"

namespace cv::edit::piece_values {

// Ids of the edges, in their order, that end at `node` and are not in
// `excluded` (the edges of the piece being rebuilt): the track of other
// pieces that meets the piece there.
std::vector<std::string> other_edges_at_node(std::span<const Edge> edges, const std::set<std::string> &excluded,
                                             std::string_view node);

} // namespace cv::edit::piece_values
