#pragma once
// `fit_edge_ends` for callers that hold the layout's index already, which
// finds the nodes without a lookup of its own.

#include <optional>
#include <vector>

#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

// As `fit_edge_ends(l)`, the nodes found through `index`, built from `l`
// (which also keeps the later of a repeated id).
std::vector<std::optional<EndShift>> fit_edge_ends(const Layout &l, const LayoutIndex &index);

} // namespace cv
