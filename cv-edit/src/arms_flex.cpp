/*
 * Fills the slots for the flex and terrain commands, of which only AddFlex is given the library.
 */
#include "arms.hpp"
#include "cv/edit/flex_commands.hpp"

namespace cv::edit::arms {

namespace {

// Fits add_flex_op to the four arguments bind_full passes by dropping the extensions.
Result<EditOutcome> add_flex(Layout &l, const tracklib::Library &lib, const Extensions &, const AddFlex &c) {
    return add_flex_op(l, lib, c);
}

} // namespace

void bind_flex_arms(ArmTable &t) {
    bind_full<AddFlex, add_flex>(t);
    bind<UpdateFlex, update_flex_op>(t);
    bind<SplitFlex, split_flex_op>(t);
    bind<SetTerrain, set_terrain_op>(t);
}

} // namespace cv::edit::arms
