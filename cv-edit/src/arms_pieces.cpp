/*
 * Fills the slots for adding a piece, setting piece values and placing a turntable, whose
 * operations need the library as well as the layout.
 */
#include "arms.hpp"
#include "cv/edit/piece_commands.hpp"
#include "cv/edit/turntable.hpp"

namespace cv::edit::arms {

void bind_piece_arms(ArmTable &t) {
    // bind_full passes four arguments; the lambda leaves out the extensions, which add_piece does
    // not take. The two bindings below do the same.
    bind_full<AddPiece, [](Layout &l, const tracklib::Library &lib, const Extensions &,
                           const AddPiece &c) { return command::add_piece(l, lib, c); }>(t);
    bind_full<SetPieceValues,
              [](Layout &l, const tracklib::Library &lib, const Extensions &,
                 const SetPieceValues &c) { return command::set_piece_values(l, lib, c); }>(t);
    bind_full<PlaceTurntable,
              [](Layout &l, const tracklib::Library &lib, const Extensions &,
                 const PlaceTurntable &c) { return turntable::place_turntable(l, lib, c); }>(t);
}

} // namespace cv::edit::arms
