#pragma once
// The operations behind the layer, height and grade, board, drawing and
// settings commands. Each changes the layout in place and returns its
// outcome or the message that fails the command; the frame round it keeps
// a failed command's layout from the caller.

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::layer_ops {

// Layers and levels.
Result<EditOutcome> set_layer(Layout &l, const SetLayer &c);
Result<EditOutcome> rename_layer(Layout &l, const RenameLayer &c);
Result<EditOutcome> add_layer(Layout &l, const AddLayer &c);
// Deletes the track on the layer as the `delete` command does.
Result<EditOutcome> delete_layer(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                 const DeleteLayer &c);
Result<EditOutcome> move_layer(Layout &l, const MoveLayer &c);
Result<EditOutcome> set_layer_flags(Layout &l, const SetLayerFlags &c);
Result<EditOutcome> merge_layer(Layout &l, const MergeLayer &c);
Result<EditOutcome> split_layer(Layout &l, const SplitLayer &c);

// Heights and grades (mm, percent).
Result<EditOutcome> set_heights(Layout &l, const SetHeights &c);
Result<EditOutcome> raise(Layout &l, const Raise &c);
Result<EditOutcome> set_grade(Layout &l, const SetGrade &c);
Result<EditOutcome> set_grade_between(Layout &l, const SetGradeBetween &c);
Result<EditOutcome> set_profile(Layout &l, const SetProfile &c);
Result<EditOutcome> refit(Layout &l, const Refit &c);
Result<EditOutcome> lock_height(Layout &l, const LockHeight &c);
Result<EditOutcome> turnout_grade(Layout &l, const TurnoutGrade &c);
Result<EditOutcome> set_track_end(Layout &l, const SetTrackEnd &c);

// Boards, drawings, settings and properties.
Result<EditOutcome> add_board(Layout &l, const AddBoard &c);
Result<EditOutcome> update_board(Layout &l, const UpdateBoard &c);
Result<EditOutcome> remove_board(Layout &l, const RemoveBoard &c);
Result<EditOutcome> add_drawing(Layout &l, const AddDrawing &c);
Result<EditOutcome> update_drawing(Layout &l, const UpdateDrawing &c);
Result<EditOutcome> remove_drawing(Layout &l, const RemoveDrawing &c);
Result<EditOutcome> drawings_to_boards(Layout &l, const DrawingsToBoards &c);
Result<EditOutcome> board_to_drawing(Layout &l, const BoardToDrawing &c);
Result<EditOutcome> set_settings(Layout &l, const SetSettings &c);
Result<EditOutcome> set_properties(Layout &l, const SetProperties &c);

} // namespace cv::edit::layer_ops
