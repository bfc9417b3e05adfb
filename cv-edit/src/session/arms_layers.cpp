/*
 * Connects the commands for layers, heights, grades, track ends, boards, drawings, settings and
 * properties to the functions in layer_ops. The command's type picks the overload of `run`, and
 * the command is passed whole, so a new field reaches the op without a change here. The arms check
 * nothing themselves: a refusal comes from the op and is returned as it is.
 */
#include "session/arms.hpp"
#include "ops/layer_ops.hpp"

namespace cv::edit::arms {

using namespace layer_ops;

Result<EditOutcome> run(Layout &l, const OpContext &, const SetLayer &c) {
    return set_layer(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RenameLayer &c) {
    return rename_layer(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const AddLayer &c) {
    return add_layer(l, c);
}

// The one arm here that uses the context: its op also needs the library and the extensions. A
// change that makes another op need them has to name `cx` in that arm as well.
Result<EditOutcome> run(Layout &l, const OpContext &cx, const DeleteLayer &c) {
    return delete_layer(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const MoveLayer &c) {
    return move_layer(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetLayerFlags &c) {
    return set_layer_flags(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const MergeLayer &c) {
    return merge_layer(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SplitLayer &c) {
    return split_layer(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetHeights &c) {
    return set_heights(l, c);
}

// The qualified name keeps this call apart from the C library's `raise(int)`, which sends a
// signal.
Result<EditOutcome> run(Layout &l, const OpContext &, const Raise &c) {
    return layer_ops::raise(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetGrade &c) {
    return set_grade(l, c);
}

// A command of its own beside SetGrade, with its own op: a change to one does not carry over to
// the other.
Result<EditOutcome> run(Layout &l, const OpContext &, const SetGradeBetween &c) {
    return set_grade_between(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetProfile &c) {
    return set_profile(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const Refit &c) {
    return refit(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const LockHeight &c) {
    return lock_height(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const TurnoutGrade &c) {
    return turnout_grade(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetTrackEnd &c) {
    return set_track_end(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const AddBoard &c) {
    return add_board(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const UpdateBoard &c) {
    return update_board(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveBoard &c) {
    return remove_board(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const AddDrawing &c) {
    return add_drawing(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const UpdateDrawing &c) {
    return update_drawing(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const RemoveDrawing &c) {
    return remove_drawing(l, c);
}

// The two conversions between drawings and boards are separate ops; this one takes drawings in the
// plural, the one below a single board.
Result<EditOutcome> run(Layout &l, const OpContext &, const DrawingsToBoards &c) {
    return drawings_to_boards(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const BoardToDrawing &c) {
    return board_to_drawing(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetSettings &c) {
    return set_settings(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetProperties &c) {
    return set_properties(l, c);
}

} // namespace cv::edit::arms
