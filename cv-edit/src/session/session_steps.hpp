#pragma once
// The session's steps that the library and its tests take beside the public
// ones: an operation of one's own in the frame, and commands with stand-ins
// for some ops' operations.

#include <functional>

#include "cv/base/result.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/session.hpp"
#include "session/frame.hpp"
#include "session/snapshot.hpp"
#include "session/stand_ins.hpp"

namespace cv::edit {

// Applies one operation in the frame to a copy of the session's layout; on
// success the copy becomes the layout and the old one an undo step. Every
// success makes a step, also one that changed nothing.
[[nodiscard]] Result<EditOutcome> apply_operation(EditSession &s, Guard guard, const OperationFn &op);
// `EditSession::apply` with `arms` in place of some ops' operations.
[[nodiscard]] Result<EditOutcome> apply_with_arms(EditSession &s, const EditCommand &command,
                                                  const ArmTable &arms);

namespace detail {
struct SessionSteps {
    using TidyOperationFn = std::function<Result<EditOutcome>(Layout &, Tidiness &)>;
    // Runs a framed edit on a copy of the layout and keeps the copy, with an
    // undo step, when it succeeds.
    [[nodiscard]] static Result<EditOutcome> keep_if_applied(EditSession &s, const OperationFn &framed);
    // The same for an edit told whether the layout it starts from is tidy,
    // which says whether the one it leaves is; `deleted` (may be null):
    // the edit is a delete of pieces, told so to its undo step's snapshot.
    [[nodiscard]] static Result<EditOutcome>
    keep_if_applied(EditSession &s, const TidyOperationFn &framed,
                    const PiecesDeleted *deleted = nullptr);
    // Runs a framed edit on a copy and keeps the copy without a new step;
    // with `drop_redo` the redo steps go.
    [[nodiscard]] static Result<EditOutcome> keep_without_step(EditSession &s, const OperationFn &framed,
                                                               bool drop_redo);
    [[nodiscard]] static Result<EditOutcome>
    keep_without_step(EditSession &s, const TidyOperationFn &framed, bool drop_redo);
    // The newest snapshot: the session's layout as it stands.
    static const Snapshot &current(const EditSession &s);
};
} // namespace detail

} // namespace cv::edit
