/*
 * Binds operations that take the library and the extensions besides the layout, hence bind_full
 * throughout.
 */
#include "arms.hpp"
#include "cv/edit/connect.hpp"
#include "cv/edit/flex.hpp"

namespace cv::edit::arms {

void bind_connect_arms(ArmTable &t) {
    bind_full<AdoptFlex, flex::adopt_flex_op>(t);
    bind_full<Connect, connect::connect_op>(t);
    bind_full<Parallel, connect::parallel_op>(t);
}

} // namespace cv::edit::arms
