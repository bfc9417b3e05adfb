/*
 * Connects the commands for layers, heights and grades, boards, drawings and settings to the
 * functions of layer_ops, which take the command whole. Most need the layout alone and go through
 * bind; DeleteLayer goes through bind_full and so also receives the library and the extensions.
 * The order of the lines has no effect, since each command type has its own slot.
 */
#include "arms.hpp"
#include "layer_ops.hpp"

namespace cv::edit::arms {

void bind_layer_arms(ArmTable &t) {
    using namespace layer_ops;
    bind<SetLayer, set_layer>(t);
    bind<RenameLayer, rename_layer>(t);
    bind<AddLayer, add_layer>(t);
    bind_full<DeleteLayer, delete_layer>(t);
    bind<MoveLayer, move_layer>(t);
    bind<SetLayerFlags, set_layer_flags>(t);
    bind<MergeLayer, merge_layer>(t);
    bind<SplitLayer, split_layer>(t);

    bind<SetHeights, set_heights>(t);
    // Qualified so that the name cannot be taken for the C library's raise.
    bind<Raise, layer_ops::raise>(t);
    bind<SetGrade, set_grade>(t);
    bind<SetGradeBetween, set_grade_between>(t);
    bind<SetProfile, set_profile>(t);
    bind<Refit, refit>(t);
    bind<LockHeight, lock_height>(t);
    bind<TurnoutGrade, turnout_grade>(t);
    bind<SetTrackEnd, set_track_end>(t);

    bind<AddBoard, add_board>(t);
    bind<UpdateBoard, update_board>(t);
    bind<RemoveBoard, remove_board>(t);
    bind<AddDrawing, add_drawing>(t);
    bind<UpdateDrawing, update_drawing>(t);
    bind<RemoveDrawing, remove_drawing>(t);
    bind<DrawingsToBoards, drawings_to_boards>(t);
    bind<BoardToDrawing, board_to_drawing>(t);
    bind<SetSettings, set_settings>(t);
    bind<SetProperties, set_properties>(t);
}

} // namespace cv::edit::arms
