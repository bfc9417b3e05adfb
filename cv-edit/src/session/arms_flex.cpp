/*
 * Routes the flex track and terrain commands to their ops and returns the results unchanged.
 * Adding flex is the one that needs the library; the others work from the layout and the command.
 */
#include "session/arms.hpp"
#include "ops/flex_commands.hpp"

namespace cv::edit::arms {

namespace {

// The extensions are accepted but unnamed, since add_flex_op takes only the library.
Result<EditOutcome> add_flex(Layout &l, const tracklib::Library &lib, const Extensions &, const AddFlex &c) {
    return add_flex_op(l, lib, c);
}

} // namespace

Result<EditOutcome> run(Layout &l, const OpContext &cx, const AddFlex &c) {
    return add_flex(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const UpdateFlex &c) {
    return update_flex_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SplitFlex &c) {
    return split_flex_op(l, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const SetTerrain &c) {
    return set_terrain_op(l, c);
}

} // namespace cv::edit::arms
