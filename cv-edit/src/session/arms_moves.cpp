#include "session/arms.hpp"
#include "ops/track_moves.hpp"

namespace cv::edit::arms {

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Move &c) {
    return transform::move(l, c.edges, c.dx, c.dy, c.dz, c.strand, cx.tidy);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Rotate &c) {
    return transform::rotate(l, c.edges, c.about, c.deg, c.strand, cx.tidy);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const Mirror &c) {
    return transform::mirror(l, c.edges, c.about, c.axis_deg);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Unjoin &c) {
    return transform::detach(l, c.edges, cx.tidy);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const Pin &c) {
    return transform::pin(l, c.edges, c.pinned);
}

} // namespace cv::edit::arms
