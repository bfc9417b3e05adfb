#pragma once
// Stand-ins for some ops' operations, by the op's index: tests put arms of
// their own in place of the built ones and apply commands through the
// whole frame with them.

#include <array>
#include <vector>

#include "cv/edit/apply.hpp"

namespace cv::edit {

using OpArm = Result<EditOutcome> (*)(Layout &, const tracklib::Library &, const Extensions &,
                                      const EditCommand &);
// An empty entry leaves the op its own operation.
using ArmTable = std::array<OpArm, EditCommand::op_count>;

// No stand-ins: every op runs its own operation.
const ArmTable &no_stand_ins();

// The op's operation (or its stand-in) alone, without the frame. Only the
// frame calls it.
[[nodiscard]] Result<EditOutcome> apply_op(Layout &l, const tracklib::Library &lib,
                                           const Extensions &ext, const EditCommand &cmd,
                                           const ArmTable &arms = no_stand_ins(),
                                           Tidiness *tidy = nullptr);

namespace detail {
struct ListIdEnds;
}

// `apply_command` with stand-ins; `add_piece` goes through the scope's
// index only without one. `id_ends` (may be null): what the frame found of
// the lists' ids (`apply_frame`).
[[nodiscard]] Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib,
                                                const Extensions &ext, const EditCommand &cmd,
                                                const ArmTable &arms);
[[nodiscard]] Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib,
                                                const Extensions &ext, const EditCommand &cmd,
                                                const ArmTable &arms, EditScope &scope,
                                                std::vector<detail::ListIdEnds> *id_ends = nullptr);

} // namespace cv::edit
