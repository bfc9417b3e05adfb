#pragma once
// The layout index after a delete, made from the index before it.

#include <cstddef>
#include <optional>
#include <vector>

#include "cv/layout/index.hpp"
#include "cv/layout/layout.hpp"

namespace cv::sim {

// The index of `now` made from `before`, the index of `was`, where `now` is
// `was` with a few edges, nodes and turnouts taken out and every other
// record the index reads the same, in order (a delete): the positions move
// down past each one taken out, and no id is hashed again. None where that
// is not so, where an id of `was` repeats (its maps hold the later one),
// or where a record left names one taken out (the whole build says which).
std::optional<LayoutIndex> index_after_delete(const Layout &now, const Layout &was,
                                              const LayoutIndex &before);

// The same, with where each edge of `was` went (its position in `now`, or
// `kEdgeTakenOut`) and the nodes of `was` kept that lost an edge's end or a
// turnout, by their positions in `was`, ascending.
struct RenumberedIndex {
    LayoutIndex index;
    std::vector<std::size_t> edge_at;
    std::vector<std::size_t> touched_nodes;
};
inline constexpr std::size_t kEdgeTakenOut = static_cast<std::size_t>(-1);
std::optional<RenumberedIndex> renumbered_after_delete(const Layout &now, const Layout &was,
                                                       const LayoutIndex &before);

} // namespace cv::sim
