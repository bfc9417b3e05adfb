/*
 * Joins the open ends of a new piece in rounds. Each round asks for the close end pairs afresh,
 * since a join changes which ends are still open, picks the closest pair whose gap and angle both
 * fit the play of its two edges, and joins it. The gap measured before each join is kept, and
 * join_warnings later turns the inexact ones into messages.
 */
#include "ops/join_new_piece.hpp"

#include <fmt/format.h>

#include "cv/layout/join.hpp"

namespace cv::edit::command {

std::vector<JoinRecord> join_new_piece(Layout &l, const std::set<std::string> &piece_edges,
                                       const CloseEndPairsFn &close_end_pairs,
                                       const EdgePlayFn &edge_play, const JoinEndsFn &join) {
    std::vector<JoinRecord> made;
    for (;;) {
        auto pairs = close_end_pairs(l, piece_edges, kJoinSearchMm);
        const EndPair *chosen = nullptr;
        Play chosen_play;
        for (const auto &p : pairs) {
            const Edge *a = edge_by_id(l, p.piece_end.edge);
            const Edge *b = edge_by_id(l, p.other.edge);
            if (!a || !b)
                continue;
            Play pa = edge_play(l, *a);
            Play pb = edge_play(l, *b);
            // A flexible edge brings no play of its own, so the rigid partner's counts in full.
            // Two rigid edges share the mean: 0.4 mm and 0.6 mm allow 0.5 mm. Two flexible edges
            // get zero, so only a gap within the 1e-9 rounding margin is joined here.
            Play play;
            if (a->is_flex() && b->is_flex())
                play = {};
            else if (a->is_flex())
                play = pb;
            else if (b->is_flex())
                play = pa;
            else
                play = {(pa.mm + pb.mm) / 2, (pa.deg + pb.deg) / 2};
            if (!(p.distance_mm <= play.mm + 1e-9 && p.angle_deg <= play.deg + 1e-9))
                continue;
            // The strict comparison lets the earlier pair win a tie.
            if (!chosen || p.distance_mm < chosen->distance_mm) {
                chosen = &p;
                chosen_play = play;
            }
        }
        if (!chosen)
            break;
        JoinRecord rec{chosen->distance_mm, chosen->angle_deg, chosen_play.mm, chosen_play.deg};
        const plan_edit::Bridge pair{chosen->piece_end, chosen->other};
        // A failed join must end the loop: going on would find the same pair again and never
        // finish.
        if (!(join ? join(l, pair) : join_ends(l, pair)).ok())
            break;
        made.push_back(rec);
    }
    return made;
}

std::vector<EditWarning> join_warnings(const std::vector<JoinRecord> &joins) {
    std::vector<EditWarning> out;
    for (const auto &j : joins)
        if (j.distance > 0.05 || j.angle > 0.02)
            out.push_back(EditWarning::make(
                "warn-joined-play",
                {{"mm", IssueNum{j.distance, 1}},
                 {"play", IssueNum{j.play_mm, 1}},
                 {"deg", IssueNum{j.angle, 1}},
                 {"play_deg", IssueNum{j.play_deg, 1}}},
                fmt::format("joined within play ({:.1f} of {:.1f} mm, {:.1f} of {:.1f}°)", j.distance,
                            j.play_mm, j.angle, j.play_deg)));
    return out;
}

} // namespace cv::edit::command
