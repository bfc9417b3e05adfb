#pragma once
// The edit commands that change the attributes of placed track and of the
// plan as a whole. Those that mark track act on whole pieces (the edge ids
// they are given are widened to every edge of each piece one of them
// belongs to; flexible track counts edge by edge). Ids that name no edge
// are ignored, so a command whose ids match nothing changes nothing.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

namespace command {

// Calls `mark` on each edge of the widened set, in the layout's order, and
// returns the set.
std::set<std::string> mark_pieces(Layout &l, const std::vector<std::string> &edges,
                                  const std::function<void(Edge &)> &mark);

} // namespace command

// `main` and no class both clear the class.
[[nodiscard]] Result<EditOutcome> set_track_class_op(Layout &l, const SetTrackClass &c);
// With a kit (a bridge or ramp kit of the kit catalogue, checked before any
// edge changes) the track rests on it and is drawn as a bridge; without one
// it is neither.
[[nodiscard]] Result<EditOutcome> set_support_op(Layout &l, const SetSupport &c);
[[nodiscard]] Result<EditOutcome> set_ballast_op(Layout &l, const SetBallast &c);
[[nodiscard]] Result<EditOutcome> set_sleepers_op(Layout &l, const SetSleepers &c);
[[nodiscard]] Result<EditOutcome> set_rails_op(Layout &l, const SetRails &c);
// Off a bridge the track rests on no kit either.
[[nodiscard]] Result<EditOutcome> set_bridge_op(Layout &l, const SetBridge &c);
// Entries whose part number is only white space are dropped.
[[nodiscard]] Result<EditOutcome> set_reference_parts_op(Layout &l, const SetReferenceParts &c);
// "Turn <part>": a piece placed in the editor laid again by its next
// connection point, where it was attached or posed. It may be joined to
// other track only where it was placed against an open end.
[[nodiscard]] Result<EditOutcome> turn_piece_op(Layout &l, const tracklib::Library &lib,
                                                const TurnPiece &c);

} // namespace cv::edit
