#pragma once
// The layout index after a delete, made from the index before it.

#include <optional>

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

} // namespace cv::sim
