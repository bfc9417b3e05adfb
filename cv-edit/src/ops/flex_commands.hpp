#pragma once
// The flex and terrain edit commands: laying, reshaping and splitting
// flexible track, and replacing the terrain.

#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::flex {

// The nodes at the two ends of the flex with that id, start first:
// "<id>:start" for a free start, else the node its `from` end is attached
// at; "<id>:end" without a `to` end, else the node at `to`. An end whose node
// is not found is left out; an unknown id gives none.
std::vector<std::string> end_nodes(const Layout &l, std::string_view id);

// Lays the flex again from the edit, and re-attaches the other flex tracks
// that hang on its old end nodes to its new ends there. On failure the
// layout is as it was.
[[nodiscard]] Status reshape(Layout &l, const FlexEdit &edit);

} // namespace cv::edit::flex

namespace cv::edit {

// "Lay flex": an empty id takes the next free "flex<n>"; a part number that
// only car-system track lists makes the flex a guide line.
[[nodiscard]] Result<EditOutcome> add_flex_op(Layout &l, const tracklib::Library &lib, const AddFlex &c);
// "Reshape flex".
[[nodiscard]] Result<EditOutcome> update_flex_op(Layout &l, const UpdateFlex &c);
// "Split flex": both halves' edges are reported; the nodes the cut made
// take the heights the cut gives them.
[[nodiscard]] Result<EditOutcome> split_flex_op(Layout &l, const SplitFlex &c);
// "Terrain": the payload replaces the whole terrain.
[[nodiscard]] Result<EditOutcome> set_terrain_op(Layout &l, const SetTerrain &c);

} // namespace cv::edit
