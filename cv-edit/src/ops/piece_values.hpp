#pragma once
// Changing the parameter values of a parametric piece placed in the editor:
// the piece is placed again where it lies (its point 0 keeps its place and
// direction), flexible track at a moved end follows, and other track at a
// moved end is let go there.

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::piece_values {

// Ids of the edges, in their order, that end at `node` and are not in
// `excluded` (the edges of the piece being rebuilt): the track of other
// pieces that meets the piece there.
std::vector<std::string> other_edges_at_node(std::span<const Edge> edges,
                                             const std::set<std::string> &excluded,
                                             std::string_view node);

struct Changed {
    std::vector<std::string> edges;  // the piece's edges, in road order
    std::vector<std::string> let_go; // nodes where other track was let go, in point order
    bool operator==(const Changed &) const = default;
};

// Gives the piece of `edge` the values (completed with the part's defaults).
// Fails, naming what is wrong, before the piece is changed when it was not
// placed in the editor, has no parameters, or no longer lies as its stored
// values place it; callers work on a copy all the same.
[[nodiscard]] Result<Changed> set_piece_values(Layout &l, const tracklib::Library &lib,
                                               std::string_view edge,
                                               const std::map<std::string, double> &values);

} // namespace cv::edit::piece_values
