#pragma once
// Placing a library piece with the edit's track index (track_index.hpp)
// answering the lookups and following the changes: the same pieces, ids,
// joins and reports as without it.

#include <functional>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "session/frame.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

namespace detail {
class TrackIndex;
}

namespace add_piece {
[[nodiscard]] Result<std::vector<std::string>> add_piece(Layout &l, const tracklib::Library &lib,
                                                         const AddedPiece &piece, detail::TrackIndex &index);
}

// The frame of `apply_frame` (session/frame.hpp) around an operation that
// makes all its changes through the index: the same checks and outcome,
// worked out from what the index noted instead of from the whole layout
// before and after.
using IndexedOperationFn = std::function<Result<EditOutcome>(Layout &, detail::TrackIndex &)>;
[[nodiscard]] Result<EditOutcome> apply_indexed_frame(Layout &l, const tracklib::Library &lib, Guard guard,
                                                      detail::TrackIndex &index, const IndexedOperationFn &op);

namespace command {
[[nodiscard]] Result<EditOutcome> add_piece(Layout &l, const tracklib::Library &lib, const AddPiece &cmd,
                                            detail::TrackIndex &index);
}

} // namespace cv::edit
