/*
 * Hands the two bridge commands whole to their ops, which need only the layout besides.
 */
#include "session/arms.hpp"
#include "ops/bridge_commands.hpp"

namespace cv::edit::arms {

Result<EditOutcome> run(Layout &l, const OpContext &, const FillBridges &c) {
    return fill_bridges_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const ClearBridges &c) {
    return clear_bridges_op(l, c);
}

} // namespace cv::edit::arms
