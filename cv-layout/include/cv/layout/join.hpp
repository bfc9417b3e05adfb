#pragma once
// The primitive changes of the track graph's shape: where track may be
// attached (open ends), joining two open ends into one node, pairs of open
// ends that nearly meet, and removing whole pieces with everything that
// refers to their edges. Also the lookups between a flex and its edges.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

// Two open ends that nearly meet; `first`'s node comes earlier in the open-end list.
struct NearGap {
    EdgeEnd first;
    EdgeEnd second;
    double distance_mm = 0;
    double angle_deg = 0; // how far the two ends are from facing each other, ≥ 0
    double height_mm = 0; // |z1 − z2|
    Vec2 middle;          // where the editor draws the gap
    bool operator==(const NearGap &) const = default;
};

// Limits of a near gap; fixed, not scaled. All comparisons are strict.
inline constexpr double kGapMaxDistanceMm = 25;
inline constexpr double kGapMaxAngleDeg = 5;
inline constexpr double kGapMaxHeightMm = 20;

// Nodes of every non-buffer track end, in list order, then of every turnout
// without toe that shares its node with no other turnout. Not deduplicated.
std::vector<std::string> open_end_nodes(const Layout &l);
// The same, viewing `l`'s own ids: valid while `l` is unchanged, and no copy
// of each id on a plan of many open ends.
std::vector<std::string_view> open_end_node_views(const Layout &l);
// How many `open_end_nodes` gives, without listing them.
std::size_t open_end_count(const Layout &l);
std::optional<EdgeEnd> open_end_at(const Layout &l, std::string_view node);
std::optional<std::string> end_node(const Layout &l, const EdgeEnd &end);
// Why track cannot attach at `end`, in the caller's own words: "p19.B is
// not an open end; its open end is p19.A" (the open ends of the same
// piece, or "p19 has no open end").
std::string not_open_end_text(const Layout &l, const EdgeEnd &end);

// Joins two open ends into the first end's node and records the pair in
// `plan_edits.bridges`. The joined node lies midway, except that track
// pinned in place keeps its joint where it is: with pinned track on one
// side the node stays at that side's position, and two pinned ends apart
// are refused. Fails before any change.
Status join_ends(Layout &l, const plan_edit::Bridge &pair);

// Pairs of open ends closer than 25 mm, facing within 5° and within 20 mm
// in height, each end in at most one pair (the closest), nearest first.
std::vector<NearGap> find_gaps(const Layout &l);

// More open ends than this in one 25 × 25 mm cell of the plan are not
// searched for gaps: no real track brings that many ends together, and a
// file that does would make the search compare every pair of them.
inline constexpr std::size_t kGapMaxEndsPerCell = 64;

// Open ends left out of the gap search because too many lie together.
struct CrowdedEnds {
    std::size_t first = 0; // position of the first of them among the candidates
    Vec2 at;               // where the first of them lies
    std::size_t ends = 0;
    bool operator==(const CrowdedEnds &) const = default;
};

struct GapSearch {
    std::vector<NearGap> gaps; // as `find_gaps` answers
    std::vector<CrowdedEnds> crowded;
    bool operator==(const GapSearch &) const = default;
};
// The gaps, and the places where too many ends lie together to be searched.
GapSearch search_gaps(const Layout &l);
void mark_gap_open(Layout &l, const plan_edit::Bridge &pair);

std::optional<std::string> flex_id(const Edge &e);
std::vector<std::string> flex_edges(const Layout &l, std::string_view flex_id);
std::string next_flex_id(const Layout &l);

// Removes the edges and repairs what refers to them: turnouts with a leg on
// them (and turnouts left on a removed node), tables with a track on them,
// toes, rail gaps, point sensors, section intervals (sections left empty go,
// and so do their ids in the blocks), lone nodes and track ends. The index
// of the result always builds. A layout `tidy` before (as `tidy_nodes`
// leaves it) is tidied at the removed edges' ends only, with the same
// result: a delete on a plan of ten thousand pieces then hashes none of
// the other edges' ends.
void remove_edges(Layout &l, const std::vector<std::string> &ids, bool tidy = false);

// Removes the flex with the edit's id and lays the edit again. Does not put
// the old flex back on failure; callers work on a copy.
Status replace_flex(Layout &l, FlexEdit edit);

// Deletes the whole piece the edge belongs to; the label is what was deleted.
// `tidy` as for `remove_edges`; the layout is left tidy either way. With
// `removed`, the ids of the edges that went (a caller deleting several
// pieces need not find each piece's edges again).
Result<std::string> delete_piece(Layout &l, std::string_view edge_id, bool tidy = false,
                                 std::vector<std::string> *removed = nullptr);

} // namespace cv
