/*
 * Forwards the flex adoption, connect and parallel commands to their ops, passing on the library
 * and the extensions but not the context's `tidy`.
 */
#include "session/arms.hpp"
#include "ops/connect.hpp"
#include "ops/flex.hpp"

namespace cv::edit::arms {

Result<EditOutcome> run(Layout &l, const OpContext &cx, const AdoptFlex &c) {
    return flex::adopt_flex_op(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Connect &c) {
    return connect::connect_op(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Parallel &c) {
    return connect::parallel_op(l, cx.lib, cx.ext, c);
}

} // namespace cv::edit::arms
