#pragma once
// The edit commands that lay and take off bridge and ramp kit pieces along
// chosen track.

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

// "Lay <kit label>" with the pieces laid; "no ramp piece fits there" when
// none. Ramp pieces follow the maker of the layout's first bridge.
[[nodiscard]] Result<EditOutcome> fill_bridges_op(Layout &l, const FillBridges &c);
// "Take off the bridge": the pieces on the edges go and the edges are no
// longer drawn as bridges.
[[nodiscard]] Result<EditOutcome> clear_bridges_op(Layout &l, const ClearBridges &c);

} // namespace cv::edit
