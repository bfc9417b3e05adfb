#pragma once
// Carrying the hand edits of an earlier layout over to a fresh import of
// the same plans: pieces deleted, gaps closed, library pieces added, flex
// laid, gaps left open.

#include <functional>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"

namespace cv::program {

// Places one recorded library piece into the layout, leaving it unchanged
// on failure.
using PlacePiece = std::function<Status(Layout &, const AddedPiece &)>;

// Deleted pieces first, then closed gaps, added pieces, flex and the gaps
// left open, each recorded again in the layout's own plan edits as it is
// made. What cannot be made is skipped and named in the result, one English
// text per edit; the layout keeps everything else.
std::vector<std::string> apply_plan_edits(Layout &layout, const PlanEdits &edits,
                                          const PlacePiece &place);

} // namespace cv::program
