#pragma once
// A batch: several edit commands applied as one edit, each element in the
// whole frame, on the layout the elements before it left. The batch's
// outcome gathers the elements' changed ids and warnings, keeps the new
// open ends of its last element and the last deviation reported.

#include <cstddef>

#include "cv/base/result.hpp"
#include "session/stand_ins.hpp"

namespace cv::edit {

// The most commands a batch holds, those of nested batches counted: a
// client cannot make one edit run without end.
inline constexpr std::size_t kMaxBatchCommands = 10000;

// The commands in `b`, nested batches' commands counted with them. Stops
// counting once past `kMaxBatchCommands`.
std::size_t batch_size(const Batch &b);

// The first failing element's message, word for word; the layout is then
// left half changed, for the caller to drop (as the frame's callers do).
// `terrain_values_hold`: the terrain's values of `l` are those a frame
// writes from it (`Tidiness`).
[[nodiscard]] Result<EditOutcome> apply_batch(Layout &l, const tracklib::Library &lib,
                                              const Extensions &ext, const Batch &b,
                                              const ArmTable &arms = no_stand_ins(),
                                              bool terrain_values_hold = false);

} // namespace cv::edit
