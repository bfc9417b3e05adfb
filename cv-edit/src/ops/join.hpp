#pragma once
// Joining open track ends: measuring the gap between two ends, closing it by
// moving a free strand, by bending, or within the joints' play, and finding
// open ends that lie close to each other.
//
// The strand of an end is the track connected to its edge up to pinned track
// (`transform::connected_track` with `stop_at_pinned`).

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "ops/join_new_piece.hpp"
#include "checks/play.hpp"
#include "cv/layout/layout.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::edit::join {

// Into (-180, 180]: the remainder of a truncating division by 360, then
// folded.
double normalise(double deg);

struct GapMeasure {
    std::optional<EdgeEnd> free; // the end whose strand may move; the second end's is preferred
    double offset_mm = 0;        // plan distance of the two end positions
    double angle_deg = 0;        // heading misfit, 0 when the ends face each other
    bool within_tolerance = false;
    bool operator==(const GapMeasure &) const = default;
};

// Reads only. Fails when an end has no pose or is not open.
[[nodiscard]] Result<GapMeasure> measure_gap(const Layout &l, const EdgeEnd &first,
                                             const EdgeEnd &second);

struct JoinReport {
    double offset_mm = 0; // as measured before the join
    double angle_deg = 0;
    bool moved = false;                      // closed directly: a free strand moved
    std::optional<play::SpreadReport> spread; // closed within the joints' play
    bool operator==(const JoinReport &) const = default;
};

// Closes the gap the best way it can; changes the layout only on success.
[[nodiscard]] Result<JoinReport> join_ends(Layout &l, const tracklib::Library &lib,
                                           const EdgeEnd &first, const EdgeEnd &second);

// With `free` (equal to `first` or `second`) the strand of that end turns
// and slides so that the end meets the other exactly, and the nodes merge at
// the fixed end. The strand is cut loose from pinned track it touches first,
// so pinned track keeps its node. Without `free` the ends are joined where
// they lie (midway, or at pinned track).
[[nodiscard]] Status move_strand_and_join(Layout &l, const EdgeEnd &first, const EdgeEnd &second,
                                          const std::optional<EdgeEnd> &free);

// Moves a free strand whatever the gap: "neither strand can move" when none may.
[[nodiscard]] Status join_free_strand(Layout &l, const EdgeEnd &first, const EdgeEnd &second);

// Each open end of `edges` with the nearest open end of other track no more
// than `tolerance_mm` away (an exact tie keeps the one first in open-end
// order), nearest pair first. Headings are not tested, only reported.
std::vector<command::EndPair> close_end_pairs(const Layout &l, const std::set<std::string> &edges,
                                              double tolerance_mm);

struct DeleteResult {
    std::vector<std::string> names; // of the deleted pieces, in deletion order
    bool closed = false;
    bool operator==(const DeleteResult &) const = default;
};

// Deletes the pieces of `edges` (each once; unknown ids are passed over);
// when that opened exactly two ends facing each other on one line, slides
// one free strand up to close the hole and joins them. Not closing up is no
// failure. May have changed the layout on failure; callers work on a copy.
[[nodiscard]] Result<DeleteResult> delete_and_close_up(Layout &l,
                                                       const std::vector<std::string> &edges);

} // namespace cv::edit::join
