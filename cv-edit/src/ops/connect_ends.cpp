/*
 * Closes the gap between two open ends, with one bent flex track or with a chain of library
 * pieces. connect_ends checks both ends first, and the two branches rely on that. The piece branch
 * solves the gap, lays the chosen chain from `a` one piece at a time, each on the open end left by
 * the one before, and joins the last end to `b`.
 */
#include <fmt/format.h>

#include "ops/add_piece.hpp"
#include "ops/connect.hpp"
#include "ops/flex.hpp"
#include "ops/join.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::connect {
namespace {

Status end_exists(const Layout &l, const EdgeEnd &e) {
    if (!end_pose(l, e))
        return fail(fmt::format("no end {}.{} (no such edge, or that end is not open)", e.edge,
                                json::name(e.end)));
    // Checked before any piece is laid, so that the error names the end
    // given rather than a node of a piece laid on the way.
    if (auto n = end_node(l, e); !n || !open_end_at(l, *n))
        return fail(not_open_end_text(l, e));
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
    // Automatic handles apply only when no radius was asked for.
    edit.auto_handles = !how.radius_mm;
    CV_TRY(flex::checked_shape(l, edit));

    EditOutcome out = EditOutcome::make("Connect with flex").with_key("ed-connect-flex", {});
    out.changed = flex_edges(l, edit.id);
    const double min_radius = l.settings.limits().min_radius_mm;
    // A tight bend is a warning, not an error: a smallest radius of 300 under a minimum of 360
    // gives "R 300 < 360". Without a measurement there is no warning.
    if (auto m = flex_shape::measure(l, edit); m && min_radius > m->min_radius_mm)
        out.warnings.push_back(EditWarning::make(
            "warn-flex-radius", {{"r", IssueNum{m->min_radius_mm, 0}}, {"min", IssueNum{min_radius, 0}}},
            fmt::format("R {:.0f} < {:.0f}", m->min_radius_mm, min_radius)));
    return out;
}

Pose pose_of(const EndPose &p) { return {{p.x, p.y}, p.heading}; }

// Both ends must have been checked, as the results of end_pose are dereferenced directly. Pieces
// go straight into `l` and are not taken back here, so after an error the layout may hold part of
// the chain.
Result<EditOutcome> with_pieces(Layout &l, const tracklib::Library &lib, const EdgeEnd &a,
                                const EdgeEnd &b, const ConnectPieces &how) {
    const Limits limits = l.settings.limits();
    const SolveResult solved =
        solve_pieces(lib, how.system, pose_of(*end_pose(l, a)), pose_of(*end_pose(l, b)),
                     limits.tolerance_mm, limits.tolerance_deg, how.options);
    // The index counts in the ranked list solved just now, so it names the same chain only while
    // ends, limits, library and options stay the same.
    if (how.index >= solved.solutions.size()) {
        if (solved.solutions.empty())
            return fail("no combination of pieces closes this gap");
        return fail(fmt::format("only {} solutions", solved.solutions.size()));
    }
    const Solution &chosen = solved.solutions[how.index];

    std::vector<std::string> changed;
    EdgeEnd current = a;
    for (const PieceMove &m : chosen.pieces) {
        AddedPiece piece;
        // Asked for anew each round, since the piece laid before has used up its id.
        piece.id = next_piece_id(l);
        piece.system = how.system;
        piece.part_no = m.part_no;
        piece.at = current;
        piece.port = m.port;
        CV_ASSIGN_OR_RETURN(std::vector<std::string> ids, add_piece::add_piece(l, lib, piece));
        changed.insert(changed.end(), ids.begin(), ids.end());
        // The node name takes the index of the point, not the port; the two differ when a part has
        // points that do not connect.
        auto next = open_end_at(l, fmt::format("{}:n{}", piece.id, m.exit_point));
        if (!next)
            return fail(fmt::format("no open end after {}", m.part_no));
        current = *next;
    }

    auto joined = join::join_ends(l, lib, current, b);
    if (!joined) {
        // Within the joints' play the chain's strand may slide the rest of
        // the way, whatever the join tolerance says.
        if (chosen.fit != Fit::WithinPlay || !join::join_free_strand(l, current, b).ok())
            return joined.take_error();
    }

    std::string parts;
    for (const PieceMove &m : chosen.pieces)
        parts += (parts.empty() ? "" : " + ") + m.part_no;
    EditOutcome out = EditOutcome::make("Connect with " + parts)
                          .with_key("ed-connect", {{"parts", IssueText{parts}}});
    // These are the solver's figures, not measured again after the join.
    out.deviation = Deviation{chosen.distance_mm, chosen.heading_diff_deg};
    out.changed = std::move(changed);
    if (chosen.fit == Fit::WithinPlay)
        out.warnings.push_back(EditWarning::make(
            "conn-within-play", {{"mm", IssueNum{chosen.distance_mm, 1}}, {"play", IssueNum{chosen.play_mm, 1}}},
            fit_text(chosen)));
    return out;
}

} // namespace

Result<EditOutcome> connect_ends(Layout &l, const tracklib::Library &lib, const EdgeEnd &a,
                                 const EdgeEnd &b, const ConnectHow &how) {
    // Checked before the comparison, so a missing end is reported as missing even when it is given
    // twice.
    CV_TRY(end_exists(l, a));
    CV_TRY(end_exists(l, b));
    if (a == b)
        return fail(fmt::format("a and b are the same end {}.{}: name the two ends of the gap", a.edge,
                                json::name(a.end)));
    if (const auto *f = std::get_if<ConnectFlex>(&how))
        return with_flex(l, a, b, *f);
    return with_pieces(l, lib, a, b, std::get<ConnectPieces>(how));
}

Result<EditOutcome> connect_op(Layout &l, const tracklib::Library &lib, const Extensions &,
                               const Connect &c) {
    return connect_ends(l, lib, c.a, c.b, c.how);
}

} // namespace cv::edit::connect
