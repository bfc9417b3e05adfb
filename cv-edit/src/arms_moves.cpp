/*
 * Fills the slots of the commands that move, turn, mirror, detach and pin track, each by unpacking
 * the command into a call of transform.
 */
#include "arms.hpp"
#include "cv/edit/track_moves.hpp"

namespace cv::edit::arms {

void bind_move_arms(ArmTable &t) {
    bind<Move, [](Layout &l, const Move &c) {
        return transform::move(l, c.edges, c.dx, c.dy, c.dz, c.strand);
    }>(t);
    bind<Rotate, [](Layout &l, const Rotate &c) {
        return transform::rotate(l, c.edges, c.about, c.deg, c.strand);
    }>(t);
    bind<Mirror, [](Layout &l, const Mirror &c) {
        return transform::mirror(l, c.edges, c.about, c.axis_deg);
    }>(t);
    // The return type is written out so that the lambda gives a Result even where detach returns a
    // bare outcome.
    bind<Unjoin, [](Layout &l, const Unjoin &c) -> Result<EditOutcome> {
        return transform::detach(l, c.edges);
    }>(t);
    bind<Pin, [](Layout &l, const Pin &c) -> Result<EditOutcome> {
        return transform::pin(l, c.edges, c.pinned);
    }>(t);
}

} // namespace cv::edit::arms
