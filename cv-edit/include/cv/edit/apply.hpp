#pragma once
// Applying an edit command: the frame (cv/edit/frame.hpp) around the arm of
// the command's op. The arms stand in a table with one entry per op, by the
// op's index; an op whose arm is not built yet fails with "{op}: not built
// yet". Tests pass a table of their own.

#include <array>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

using OpArm = Result<EditOutcome> (*)(Layout &, const tracklib::Library &, const Extensions &,
                                      const EditCommand &);
using ArmTable = std::array<OpArm, EditCommand::op_count>;

// The arms built so far.
const ArmTable &built_arms();

// The op's arm alone, without the frame. Only the frame calls it.
[[nodiscard]] Result<EditOutcome> apply_op(Layout &l, const tracklib::Library &lib,
                                           const Extensions &ext, const EditCommand &cmd,
                                           const ArmTable &arms = built_arms());

// The whole command in the frame, its numbers first checked against their
// bounds (cv/edit/command_values.hpp). Renaming, adding, moving, showing,
// locking, merging and splitting layers are exempt from the locked-layer
// guard; deleting a layer is not, and a locked layer is not deleted.
[[nodiscard]] Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib,
                                                const Extensions &ext, const EditCommand &cmd,
                                                const ArmTable &arms = built_arms());

bool exempt_from_lock(const EditCommand &cmd);

} // namespace cv::edit
