#pragma once
// Placing one recorded library piece into a layout, as the commands that
// add pieces do and as a fresh import replays the pieces added by hand.

#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::add_piece {

// Places the piece, at its recorded end or pose, and records it in
// `plan_edits.added` (replacing an entry of the same id). The ids of its
// edges, in road order. Fails before any change ("piece id p3 is taken",
// "a piece needs an end to attach to or a pose").
[[nodiscard]] Result<std::vector<std::string>> add_piece(Layout &l, const tracklib::Library &lib,
                                                         const AddedPiece &piece);

} // namespace cv::edit::add_piece
