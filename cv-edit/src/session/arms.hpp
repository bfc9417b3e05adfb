#pragma once
// The operation of every op: one overload of `run` per payload of the edit
// command, defined in the source of its group (arms_<group>.cpp). The
// frame's `apply_op` visits the command over this set, so an op without its
// operation does not compile.

#include <cstddef>
#include <utility>
#include <variant>

#include "session/stand_ins.hpp"

namespace cv::edit::arms {

// Gives the position of T among the alternatives of EditCommandVariant, the same number that
// index() returns for a command holding a T. That makes it the right subscript for an ArmTable,
// which apply_op reads with cmd.index().
template <class T> constexpr std::size_t op_index() {
    // The lambda is called at once; it exists only so that the index sequence can be deduced as
    // the pack I.
    return []<std::size_t... I>(std::index_sequence<I...>) {
        // Stays at op_count when T is no alternative. That is one past the last valid index, so a
        // caller must not use it as a subscript.
        std::size_t found = EditCommand::op_count;
        ((std::is_same_v<std::variant_alternative_t<I, EditCommandVariant>, T> ? (found = I, 0)
                                                                               : 0),
         ...);
        return found;
    }
    (std::make_index_sequence<EditCommand::op_count>{});
}

// What an operation works with beside the layout and its payload.
struct OpContext {
    // The context only borrows: apply_op builds it on its stack for a single call, so an operation
    // must not keep it or a pointer to it beyond its return.
    const tracklib::Library &lib;
    const Extensions &ext;
    // apply_command sets `after` to false before each command and carries it over into `before`
    // only on success. An operation that leaves the layout tidy therefore has to set `after`
    // itself, and has to test the pointer first. Leaving it unset is the cautious choice: the next
    // command then does not count on a tidy layout.
    Tidiness *tidy = nullptr; // none: the layout is not known to be tidy, and nobody asks
};

// arms_blocks.cpp: blocks and sections
Result<EditOutcome> run(Layout &, const OpContext &, const ProposeBlocks &);
Result<EditOutcome> run(Layout &, const OpContext &, const AddBlock &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveBlock &);
Result<EditOutcome> run(Layout &, const OpContext &, const RenameBlock &);
Result<EditOutcome> run(Layout &, const OpContext &, const SwapBlockSides &);
Result<EditOutcome> run(Layout &, const OpContext &, const SplitBlock &);
Result<EditOutcome> run(Layout &, const OpContext &, const BlockOfSection &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetBlockStop &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetSectionPower &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetContactAction &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetSectionAddress &);

// arms_moves.cpp: move, rotate, mirror, unjoin, pin
Result<EditOutcome> run(Layout &, const OpContext &, const Move &);
Result<EditOutcome> run(Layout &, const OpContext &, const Rotate &);
// Not covered by the reduced passes of Move and Rotate: it gets FramePasses::all.
Result<EditOutcome> run(Layout &, const OpContext &, const Mirror &);
Result<EditOutcome> run(Layout &, const OpContext &, const Unjoin &);
Result<EditOutcome> run(Layout &, const OpContext &, const Pin &);

// arms_bridges.cpp: bridge and ramp kits
Result<EditOutcome> run(Layout &, const OpContext &, const FillBridges &);
Result<EditOutcome> run(Layout &, const OpContext &, const ClearBridges &);

// arms_pieces.cpp: adding pieces, piece values, turntables
Result<EditOutcome> run(Layout &, const OpContext &, const AddPiece &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetPieceValues &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceTurntable &);

// arms_join.cpp: joining ends, deleting with close-up
Result<EditOutcome> run(Layout &, const OpContext &, const Join &);
Result<EditOutcome> run(Layout &, const OpContext &, const Delete &);

// arms_objects.cpp: plan objects, outputs, lineside, track attributes
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceBuilding &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceBuildings &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveBuilding &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetTable &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceScene &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveScene &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlacePhoto &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemovePhoto &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceCableCar &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveCableCar &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceHatch &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveHatch &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceSignal &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveSignal &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceMagnet &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveMagnet &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceIrModule &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveIrModule &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceBridge &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveBridge &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceOutput &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveOutput &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetLight &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetTunnel &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetCatenary &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetClosure &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetMastPins &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetReferenceParts &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetTrackClass &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetSupport &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetBallast &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetSleepers &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetRails &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetBridge &);
Result<EditOutcome> run(Layout &, const OpContext &, const TurnPiece &);

// arms_layers.cpp: layers, heights and grades, boards, drawings, settings
Result<EditOutcome> run(Layout &, const OpContext &, const SetLayer &);
// RenameLayer, AddLayer, MoveLayer, SetLayerFlags, MergeLayer and SplitLayer are the ops that
// exempt_from_lock lists; their frame runs with Guard::exempt. A new layer op is guarded until it
// is added there.
Result<EditOutcome> run(Layout &, const OpContext &, const RenameLayer &);
Result<EditOutcome> run(Layout &, const OpContext &, const AddLayer &);
// Not exempt from the lock. apply_command also calls refuse_locked_level for the named plan and
// layer before the frame starts, so a refusal there returns without reaching this operation.
Result<EditOutcome> run(Layout &, const OpContext &, const DeleteLayer &);
Result<EditOutcome> run(Layout &, const OpContext &, const MoveLayer &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetLayerFlags &);
Result<EditOutcome> run(Layout &, const OpContext &, const MergeLayer &);
Result<EditOutcome> run(Layout &, const OpContext &, const SplitLayer &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetHeights &);
Result<EditOutcome> run(Layout &, const OpContext &, const Raise &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetGrade &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetGradeBetween &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetProfile &);
Result<EditOutcome> run(Layout &, const OpContext &, const Refit &);
Result<EditOutcome> run(Layout &, const OpContext &, const LockHeight &);
Result<EditOutcome> run(Layout &, const OpContext &, const TurnoutGrade &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetTrackEnd &);
Result<EditOutcome> run(Layout &, const OpContext &, const AddBoard &);
Result<EditOutcome> run(Layout &, const OpContext &, const UpdateBoard &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveBoard &);
Result<EditOutcome> run(Layout &, const OpContext &, const AddDrawing &);
Result<EditOutcome> run(Layout &, const OpContext &, const UpdateDrawing &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveDrawing &);
Result<EditOutcome> run(Layout &, const OpContext &, const DrawingsToBoards &);
Result<EditOutcome> run(Layout &, const OpContext &, const BoardToDrawing &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetSettings &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetProperties &);

// arms_batch.cpp: batch
Result<EditOutcome> run(Layout &, const OpContext &, const Batch &);

// arms_connect.cpp: connect, adopting flex, parallel track
Result<EditOutcome> run(Layout &, const OpContext &, const AdoptFlex &);
Result<EditOutcome> run(Layout &, const OpContext &, const Connect &);
Result<EditOutcome> run(Layout &, const OpContext &, const Parallel &);

// arms_templates.cpp: templates and combinations
Result<EditOutcome> run(Layout &, const OpContext &, const ApplyTemplate &);
Result<EditOutcome> run(Layout &, const OpContext &, const UpdateTemplate &);
Result<EditOutcome> run(Layout &, const OpContext &, const PlaceCombination &);

// arms_flex.cpp: laying, reshaping and splitting flex; the terrain
Result<EditOutcome> run(Layout &, const OpContext &, const AddFlex &);
Result<EditOutcome> run(Layout &, const OpContext &, const UpdateFlex &);
Result<EditOutcome> run(Layout &, const OpContext &, const SplitFlex &);
// A success here, as with any other command, sets terrain_values_before, so a Move that comes next
// in the same scope runs with moved_values_kept.
Result<EditOutcome> run(Layout &, const OpContext &, const SetTerrain &);

// arms_modules.cpp: modules and their end plates
Result<EditOutcome> run(Layout &, const OpContext &, const AddModule &);
Result<EditOutcome> run(Layout &, const OpContext &, const UpdateModule &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveModule &);
Result<EditOutcome> run(Layout &, const OpContext &, const RemoveOnModule &);
Result<EditOutcome> run(Layout &, const OpContext &, const SetBoardModule &);
Result<EditOutcome> run(Layout &, const OpContext &, const FindPlates &);
Result<EditOutcome> run(Layout &, const OpContext &, const MoveModules &);
Result<EditOutcome> run(Layout &, const OpContext &, const MoveModule &);
Result<EditOutcome> run(Layout &, const OpContext &, const JoinPlates &);
// The module ops have no exemption and no reduced passes: this one runs with Guard::guarded and
// FramePasses::all.
Result<EditOutcome> run(Layout &, const OpContext &, const ImportModule &);

} // namespace cv::edit::arms
