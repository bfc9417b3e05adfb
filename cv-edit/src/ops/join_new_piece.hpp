#pragma once
// Joining the open ends of a piece just placed to other open track when the
// gap is small enough for the rail joints to take it up, closest gap first.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit::command {

// An open end of the piece with the nearest open end of other track.
struct EndPair {
    EdgeEnd piece_end;
    EdgeEnd other;
    double distance_mm = 0;
    double angle_deg = 0;
};
// How far a joint may be off, mm and degrees.
struct Play {
    double mm = 0;
    double deg = 0;
};

struct JoinRecord {
    double distance = 0; // mm, before the join
    double angle = 0;    // degrees
    double play_mm = 0;
    double play_deg = 0;
    bool operator==(const JoinRecord &) const = default;
};

// The joining work this stands on: the close pairs of the piece's open ends
// within `max_mm` (sorted by distance), and an edge's own play (zero for
// flexible track).
using CloseEndPairsFn =
    std::function<std::vector<EndPair>(const Layout &, const std::set<std::string> &, double max_mm)>;
using EdgePlayFn = std::function<Play(const Layout &, const Edge &)>;
// `join_ends` (cv/layout/join.hpp), or what stands in for it.
using JoinEndsFn = std::function<Status(Layout &, const plan_edit::Bridge &)>;

inline constexpr double kJoinSearchMm = 20;

// Joins pairs within play one at a time, each time the closest one, until
// none is left or a join fails (quietly). The joins made, in order.
std::vector<JoinRecord> join_new_piece(Layout &l, const std::set<std::string> &piece_edges,
                                       const CloseEndPairsFn &close_end_pairs,
                                       const EdgePlayFn &edge_play, const JoinEndsFn &join = nullptr);

// The warning for each join that is not exact (over 0.05 mm or 0.02°):
// "joined within play (0.4 of 0.5 mm, 0.0 of 0.5°)".
std::vector<EditWarning> join_warnings(const std::vector<JoinRecord> &joins);

} // namespace cv::edit::command
