#pragma once
// The small picking and measuring rules the track-editing operations and
// the command frame share: which end a join takes, which end attaches a
// selection, how a straight stretch is filled with library straights, the
// handles of flex pins, a new turnout's toe, and the open ends an edit
// made. Millimetres and degrees; angle differences are brought into
// (−180, 180]. Each routine returns the first qualifying element unless it
// says how ties go.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::edit {

// (a − b) brought into (−180, 180].
double angle_difference(double a, double b);

namespace join {

struct EndCandidate {
    std::string id;
    Vec2 pos;
    double heading = 0; // out of its track
};
struct Partner {
    std::size_t index = 0; // into the candidates
    double distance = 0;
    double angle = 0; // how far from facing the end, ≥ 0
};
// The nearest candidate within `tolerance` (inclusive) whose id is not
// excluded; on equal distances the earlier one. The angle plays no part.
std::optional<Partner> partner_end(const EndPose &end, const std::vector<EndCandidate> &candidates,
                                   const std::set<std::string> &excluded, double tolerance);

} // namespace join

namespace combos {

// The node lying furthest left (smallest x, then y; a missing node counts
// as (0, 0)); none for an empty list.
std::optional<std::size_t> anchor_end(const std::vector<std::string> &nodes, const Layout &l);
// "the selection has no end to attach it by" when both lists are empty.
[[nodiscard]] Result<std::string> attach_end(const std::vector<std::string> &first,
                                             const std::vector<std::string> &second, const Layout &l);

struct LocalEnd {
    double x = 0;
    double y = 0;
};
// Among the ends with |y| > 1 or x > 1, the one with the largest |y| (a
// later one wins a tie); `start` when none qualifies.
std::size_t side_end(const std::vector<LocalEnd> &ends, std::size_t start);

} // namespace combos

namespace templates {

struct Straight {
    std::string name;
    double length_mm = 0;
};
// Targets beyond this (200 m) have no solution: the table never grows past it.
inline constexpr double kMaxFillMm = 200000;
// The fewest straights whose lengths sum to `length` within `tolerance`
// (counted in 0.1 mm), nearest the length on a tie, read back from the
// last piece; none when there is no such sum. An empty list for |length| ≤
// tolerance.
std::optional<std::vector<std::string>> fill_straight(double length, double tolerance,
                                                      const std::vector<Straight> &straights);

} // namespace templates

namespace parallel {

// The candidate nearest to `p` (a later one only when strictly nearer),
// starting from `start`.
std::size_t nearest_candidate(const std::vector<Vec2> &candidates, Vec2 p, std::size_t start);

struct OpenEnd {
    EdgeEnd end;
    EndPose pose;
};
// For each listed edge, the open end at its node a and then at its node b,
// whichever edge it belongs to; not merged.
std::vector<OpenEnd> open_ends_on(const Layout &l, const std::vector<std::string> &edge_ids);

} // namespace parallel

namespace connect {

// Each point moved `offset` along the left normal of the local direction
// (from the previous to the next point); negative moves right.
std::vector<Vec2> offset_points(const std::vector<Vec2> &points, double offset);

} // namespace connect

namespace flex {

struct PinPose {
    double x = 0;
    double y = 0;
    double heading = 0;
};
// One handle length per pair of successive poses: the cubic handle of a
// circular arc through both, a third of the distance when straight.
std::vector<double> handle_lengths(const std::vector<PinPose> &poses);
// Pins at the interior poses first … last − 1, with the handles around them.
std::vector<FlexPin> pins_from_poses(const std::vector<PinPose> &poses,
                                     const std::vector<double> &handles, std::size_t first,
                                     std::size_t last);
// The pins' poses with index 0 at the shape's first point and `last` at its
// last point, headed as given.
std::vector<PinPose> anchor_poses(const std::vector<FlexPin> &pins, const std::vector<Vec2> &shape,
                                  double start_heading, double end_heading, std::size_t last);
// The first interval on the edge, over the sections and their intervals in order.
std::optional<Interval> interval_on_edge(const std::vector<Section> &sections,
                                         std::string_view edge_id);
// The track ends after a piece between `old_start` and `old_end` became the
// flex `flex_id`: a track end there is dropped when other track is still
// open there, else it moves to the flex's free end node.
std::vector<TrackEnd> remap_track_ends(const std::vector<TrackEnd> &ends, std::string_view old_start,
                                       std::string_view old_end, std::string_view flex_id,
                                       const std::optional<EdgeEnd> &open_at_start,
                                       const std::optional<EdgeEnd> &open_at_end);
struct FlexAtNode {
    std::size_t flex = 0; // into the flex edits
    std::string node;
};
// The first other flex whose start node (unless free) or end node (when it
// has a `to`) is listed; the start is tested first.
std::optional<FlexAtNode> other_flex_at(const std::vector<FlexEdit> &flexes, std::string_view own_id,
                                        const std::vector<std::string> &nodes, const Layout &l);

} // namespace flex

namespace add_piece {

// The edge ends at the turnout's node that are none of its legs, over the
// edges in order (end a before end b). Exactly one of them is the toe.
std::vector<EdgeEnd> toe_ends(const Layout &l, const Turnout &t);

} // namespace add_piece

namespace command {

// The open end of the first listed node that is not excluded and has one.
std::optional<EdgeEnd> first_open_end_outside(const std::vector<std::string> &nodes,
                                              const std::set<std::string> &excluded, const Layout &l);

struct MovedEnd {
    EdgeEnd end;
    EndPose pose;
    double distance = 0;
    bool straight = false; // the edge id has no "." or ends with ".straight"
};
// The first open end at the listed nodes, on a listed edge, lying more than
// 0.001 mm from the anchor; none without an anchor.
std::optional<MovedEnd> moved_open_end(const std::vector<std::string> &nodes,
                                       const std::set<std::string> &edges, const Layout &l,
                                       std::optional<Vec2> anchor);

// The first edge not in `known` whose end node a (tested first) or b is
// missing from `nodes`: that node's id.
std::optional<std::string> first_missing_end(const std::vector<Edge> &edges,
                                             const std::set<std::string> &known,
                                             const std::set<std::string> &nodes);

// The edge of each road of a piece: the piece id for one road, else
// "<piece>.<road>"; "{} is missing: the piece was changed since it was
// placed" for an edge that is gone.
[[nodiscard]] Result<std::vector<std::string>> piece_value_edges(const Layout &l,
                                                                 std::string_view piece,
                                                                 const std::vector<std::string> &roads);

// An edge belongs to piece `p` when its id is p or begins with "p.".
bool in_piece(std::string_view edge_id, std::string_view piece);

} // namespace command

} // namespace cv::edit
