/*
 * Adds pieces, changes their values and places turntables by handing the command, the layout and
 * the track library to the matching op, whose result is returned unchanged.
 */
#include "session/arms.hpp"
#include "ops/piece_commands.hpp"
#include "ops/turntable.hpp"

namespace cv::edit::arms {

Result<EditOutcome> run(Layout &l, const OpContext &cx, const AddPiece &c) {
    return command::add_piece(l, cx.lib, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const SetPieceValues &c) {
    return command::set_piece_values(l, cx.lib, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const PlaceTurntable &c) {
    return turntable::place_turntable(l, cx.lib, c);
}

} // namespace cv::edit::arms
