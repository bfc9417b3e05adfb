/*
 * Joins two track ends and deletes pieces, turning what the geometry functions report into
 * labelled outcomes with translation keys and warnings. A delete either closes the gap in one call
 * or removes piece by piece. The second way uses the caller's Tidiness record to spare work, and
 * updates it for whoever runs next.
 */
#include <set>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "session/arms.hpp"
#include "ops/join.hpp"
#include "ops/removal.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::arms {

namespace {

Result<EditOutcome> join(Layout &l, const tracklib::Library &lib, const Extensions &,
                         const Join &c) {
    // The function shares its name with the namespace `join`; lookup before `::` passes over
    // functions, so this still finds the namespace.
    auto r = join::join_ends(l, lib, c.a, c.b);
    if (!r.ok())
        return r.take_error();
    EditOutcome o;
    if (r->spread) {
        // `spread` is tested before `moved`, so a join that fits within the play is reported as
        // such whatever `moved` says. The share is a fraction shown as a percentage: 0.62 becomes
        // "62 %".
        const play::SpreadReport &s = *r->spread;
        o = EditOutcome::make("Close within the joints' play").with_key("ed-join-play", {});
        o.warnings.push_back(EditWarning::make(
            "warn-join-spread",
            {{"mm", IssueNum{s.offset_mm, 1}},
             {"deg", IssueNum{s.angle_deg, 2}},
             {"play", IssueNum{s.play_mm, 1}},
             {"joints", IssueNum{static_cast<double>(s.joints), 0}},
             {"share", IssueNum{s.max_share * 100.0, 0}}},
            fmt::format("fits within play ({:.1f} mm, {:.2f}° of {:.1f} mm over {} joints; the most "
                        "one joint uses: {:.0f} % of its play)",
                        s.offset_mm, s.angle_deg, s.play_mm, s.joints, s.max_share * 100.0)));
    } else if (r->moved) {
        o = EditOutcome::make("Join ends").with_key("ed-join", {});
    } else {
        o = EditOutcome::make("Close by bending").with_key("ed-join-bend", {});
    }
    // Set for the three kinds of join alike, so the caller can show how far the ends were apart.
    o.deviation = Deviation{r->offset_mm, r->angle_deg};
    return o;
}

Result<EditOutcome> delete_pieces(Layout &l, const Delete &c, Tidiness *tidy) {
    // Unknown ids are passed over, but a list naming nothing at all is a mistake.
    if (!c.edges.empty() && std::none_of(c.edges.begin(), c.edges.end(), [&](const std::string &id) {
            // An empty list skips this check and, without close_up, ends below as "Delete 0
            // pieces".
            return edge_by_id(l, id) != nullptr;
        }))
        return fail("no such piece: " + c.edges.front());
    if (c.close_up) {
        // This path returns before the loop below, so it neither reads nor writes `tidy`. A gap
        // that stays open is still a success: the pieces are gone, and the label drops "and close
        // up" and a warning is added.
        auto r = join::delete_and_close_up(l, c.edges);
        if (!r.ok())
            return r.take_error();
        std::string what = fmt::format("{}", fmt::join(r->names, ", "));
        EditOutcome o =
            EditOutcome::make(fmt::format("Delete {}{}", what, r->closed ? " and close up" : ""))
                .with_key(r->closed ? "ed-delete-close" : "ed-delete", {{"what", IssueText{what}}});
        if (!r->closed)
            o.warnings.push_back(EditWarning::make(
                "warn-not-closed-up", {},
                "the gap could not be closed up (not straight, or both sides fixed)"));
        return o;
    }
    // Each piece's removal leaves the layout tidy; from a tidy one it tidies
    // the nodes at the piece's ends only.
    const bool tidy_before = tidy && tidy->before;
    std::set<std::string> deleted;
    std::vector<std::string> names;
    for (const std::string &id : c.edges) {
        // Removing a piece can take several edges with it. They are collected in `deleted`, so a
        // piece listed by two of its edges is deleted and named once.
        if (deleted.contains(id) || !edge_by_id(l, id))
            continue;
        std::vector<std::string> gone;
        // The flag is the caller's word for the first removal and true from the second on, because
        // the first has tidied the layout by then.
        auto name = delete_piece(l, id, tidy_before || !names.empty(), &gone);
        if (!name.ok())
            return name.take_error();
        for (std::string &e : gone)
            deleted.insert(std::move(e));
        names.push_back(std::move(*name));
    }
    removal::drop_templates_without_pieces(l);
    // No piece deleted leaves the layout as it was.
    if (tidy)
        tidy->after = names.empty() ? tidy->before : true;
    // `names` counts pieces, not edge ids: three ids of which two belong to one piece give "Delete
    // 2 pieces".
    if (names.size() == 1)
        return EditOutcome::make("Delete " + names.front())
            .with_key("ed-delete", {{"what", IssueText{names.front()}}});
    return EditOutcome::make(fmt::format("Delete {} pieces", names.size()))
        .with_key("ed-delete-n", {{"n", IssueNum{static_cast<double>(names.size()), 0}}});
}

} // namespace

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Join &c) {
    return join(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Delete &c) {
    return delete_pieces(l, c, cx.tidy);
}

} // namespace cv::edit::arms
