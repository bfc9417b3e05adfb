/*
 * Joins two open ends of a layout with flex track. The command's fields are passed on to
 * `connect_ends`, which checks both ends before it hands over to the flex branch. There a flex
 * edit is filled in and checked, and the edges under its id are reported as changed.
 */
#include <fmt/format.h>

#include "cv/edit/connect.hpp"
#include "cv/edit/flex.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::connect {
namespace {

// An unknown edge and an end that is not open both show as a missing pose, so one message names
// both.
Status end_exists(const Layout &l, const EdgeEnd &e) {
    if (!end_pose(l, e))
        return fail(fmt::format("no end {}.{} (no such edge, or that end is not open)", e.edge,
                                e.end == End::A ? "A" : "B"));
    return {};
}

Result<EditOutcome> with_flex(Layout &l, const EdgeEnd &a, const EdgeEnd &b, const ConnectFlex &how) {
    FlexEdit edit;
    edit.id = next_flex_id(l);
    edit.from = a;
    edit.to = b;
    edit.part_no = how.part_no;
    edit.max_len_mm = how.max_len_mm;
    edit.radius_mm = how.radius_mm;
    edit.easement = how.easement;
    // Handles are automatic only when no radius was asked for.
    edit.auto_handles = !how.radius_mm;
    CV_TRY(flex::checked_shape(l, edit));

    EditOutcome out = EditOutcome::make("Connect with flex").with_key("ed-connect-flex", {});
    out.changed = flex_edges(l, edit.id);
    const double min_radius = l.settings.limits().min_radius_mm;
    // Too tight a curve is a warning and does not refuse the connection. With a limit of 360 and a
    // measured 312.4 the text reads `R 312 < 360`; an equal radius, or a shape that cannot be
    // measured, gives none.
    if (auto m = flex_shape::measure(l, edit); m && min_radius > m->min_radius_mm)
        out.warnings.push_back(fmt::format("R {:.0f} < {:.0f}", m->min_radius_mm, min_radius));
    return out;
}

} // namespace

Result<EditOutcome> connect_ends(Layout &l, const tracklib::Library &lib, const EdgeEnd &a,
                                 const EdgeEnd &b, const ConnectHow &how) {
    (void)lib;
    CV_TRY(end_exists(l, a));
    CV_TRY(end_exists(l, b));
    if (const auto *f = std::get_if<ConnectFlex>(&how))
        return with_flex(l, a, b, *f);
    return fail("connecting with pieces: not built yet");
}

Result<EditOutcome> connect_op(Layout &l, const tracklib::Library &lib, const Extensions &,
                               const Connect &c) {
    return connect_ends(l, lib, c.a, c.b, c.how);
}

} // namespace cv::edit::connect
