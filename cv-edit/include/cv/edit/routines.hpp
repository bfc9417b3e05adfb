#pragma once
// The read-only routines that the editor's previews and tools call before
// they build a command: fitting a part at an end or a pose, what a
// selection takes along, widening ids to whole pieces, whether flex can be
// adopted, the piece solver, a combination from a selection, kilometre
// posts, the next piece id, piece counts and a turntable's ring; the track
// systems a layout uses, the saved combinations and their file text, the
// bridge kits and which bridges sit on chosen track. None of them changes a
// layout; the commands that do are in cv/edit/command.hpp. Millimetres and
// degrees.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/combination.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/bridges.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/place.hpp"

namespace cv::edit {

// The settings' `systems` when chosen; else the systems that define the most
// of the layout's part numbers, greedily (a tie goes to the later system in
// library order), then the systems of added pieces not yet named.
std::vector<std::string> systems_used(const Layout &l, const tracklib::Library &lib);

// The system's own flex track: its first flex part in catalogue order and
// the longest piece it is sold in (none when the catalogue does not say);
// none when the system has no flex track.
struct SystemFlex {
    std::string part_no;
    std::optional<double> max_len_mm;
};
std::optional<SystemFlex> system_flex(const tracklib::Library &lib, std::string_view system);

// An added piece's own system; else the first of `preferred`, then of the
// library, that finds the part (inherited parts count); "?" when none does.
std::string system_of_piece(const tracklib::Library &lib, const Layout &l, const Edge &e,
                            const std::vector<std::string> &preferred);

namespace add_piece {

// A library part fitted on the plan; computed without touching a layout.
struct PlacedPart {
    tracklib::PartDef part;                     // with the parameter values applied
    std::vector<tracklib::PlacedRoad> roads;    // in the part's road order
    std::vector<Vec2> points;                   // plan position of every part point
    std::vector<std::size_t> connection_points; // indices of the points with `connect`
    std::size_t attach = 0;                     // the point that lies at the target pose
    double z = 0;
    bool operator==(const PlacedPart &) const = default;
};

// A copy of the part's definition when it can be placed as a piece: it
// exists, is neither flex nor "other", and has a road.
std::optional<tracklib::PartDef> library_piece(const tracklib::Library &lib,
                                               std::string_view system, std::string_view part_no);

// The part with `values` applied, its connection point number `port`
// (modulo their count) at `pose.pos`, the track running on in the pose's
// heading.
[[nodiscard]] Result<PlacedPart> fit_part(const tracklib::Library &lib, std::string_view system,
                                          std::string_view part_no,
                                          const std::map<std::string, double> &values,
                                          const Pose &pose, double z, std::size_t port);
// `fit_part` without values at the pose and height of an open end.
[[nodiscard]] Result<PlacedPart> fit_part_at_end(const Layout &l, const tracklib::Library &lib,
                                                 std::string_view system, std::string_view part_no,
                                                 const EdgeEnd &end, std::size_t port);
// `fit_part` without values.
[[nodiscard]] Result<PlacedPart> fit_part_at_pose(const tracklib::Library &lib,
                                                  std::string_view system, std::string_view part_no,
                                                  const Pose &pose, double z, std::size_t port);

} // namespace add_piece

// The first "p<n>", n = 1, 2, …, that no added piece has as its id, no edge
// has as its id or before a ".", and no node has before a ":".
std::string next_piece_id(const Layout &l);

// How many pieces a set of edges belongs to: users count pieces, not edges.
// A placed or imported piece is keyed by its plan and index, a flexible
// track by its flex id (the edge id up to its first point).
// Ids that name no edge of `l` add nothing; an edge is looked up by id (the
// first with that id), so a record of another layout counts as its id does.
std::size_t piece_count(const Layout &l, const std::vector<Edge> &edges);
std::size_t piece_count(const Layout &l, const std::set<std::string> &edge_ids);
// Every edge of the layout.
std::size_t piece_count(const Layout &l);
// The edges flagged in `in` (one flag per edge of `l`), each by its own
// key: `piece_count` of their ids when no two edges share one of them.
std::size_t piece_count_marked(const Layout &l, const std::vector<char> &in);
// The key an edge of that id, kind and source is counted by, as a text:
// edges of one piece have the same key, edges of others differ.
std::string piece_key(std::string_view id, bool flex, std::string_view plan, std::size_t index);

namespace turntable {

inline constexpr std::size_t kStops = 48;
inline constexpr std::size_t kOutlinePoints = 64;

// The ring of a turntable part, in the part's own frame.
struct RingGeometry {
    Vec2 centre;             // middle of the bridge road's end points
    double inner = 0;        // radius of the pit circle
    double outer = 0;        // half the bridge road's span
    double bridge_width = 0; // 20 … 120; 50 for a part without an extent
    double heading = 0;      // direction of stop 0: from the bridge road's end towards its start
    bool operator==(const RingGeometry &) const = default;
};

// None unless the part is a turntable whose first road (the bridge) runs
// between two of its points.
std::optional<RingGeometry> ring_geometry(const tracklib::PartDef &def);

// The stops, out of `n` around the ring, that the part's connection points
// occupy: sorted, each once.
std::vector<std::size_t> ring_stops(const tracklib::PartDef &def, const RingGeometry &ring,
                                    std::size_t n);

// "<piece>.ring<stop>"
std::string ring_track_id(std::string_view piece, std::size_t stop);

} // namespace turntable

namespace transform {

// Every edge of the placed pieces the ids belong to; a flex edge or an edge
// without a piece stands for itself; unknown ids give nothing.
std::set<std::string> expand_to_pieces(const Layout &l, const std::set<std::string> &ids);

// All track connected to the start edges through shared nodes. With
// `stop_at_pinned` a pinned edge that is not a start edge is neither taken
// nor passed.
std::set<std::string> connected_track(const Layout &l, const std::set<std::string> &start,
                                      bool stop_at_pinned);

struct SelectionGroup {
    std::set<std::string> group;
    std::vector<std::string> pinned; // pinned edges of the group, in layout order
    bool operator==(const SelectionGroup &) const = default;
};
// What a move of `ids` takes along: whole pieces, and with `strand` all
// track connected to them up to pinned track.
SelectionGroup selection_group(const Layout &l, const std::set<std::string> &ids, bool strand);

// The shortest route along the track from the piece of edge `from` to the
// piece of edge `to`, as whole pieces; none for an unknown id or when no
// route exists.
std::optional<std::set<std::string>> edges_between(const Layout &l, std::string_view from,
                                                   std::string_view to);

} // namespace transform

namespace flex {

// Whether `adopt_flex` may take the edge: it exists, is no flexible track
// yet, is no leg of a turnout, and its part is flex track in some system of
// the library (or, when no system knows it as flex, its shape is a polyline).
bool can_adopt(const Layout &l, const tracklib::Library &lib, std::string_view edge_id);

} // namespace flex

// The piece solver: chains of library pieces that close a gap between two
// track ends. Headings point in the direction in which track continues.
namespace connect {

// Larger limits from a client are cut to these, so a remote request cannot
// hold the editor for minutes.
inline constexpr std::uint64_t kMaxSolvePieces = 16;
inline constexpr std::uint64_t kMaxSolveBudget = 30000000;
// Solutions kept per chain length, and returned over all lengths.
inline constexpr std::size_t kSolutionsPerPass = 60;
inline constexpr std::size_t kSolutionsKept = 20;

// One way of laying one part, relative to the end it is laid at: the entry
// point at the origin, travel along +x.
struct PieceMove {
    std::string part_no;
    std::size_t port = 0; // ordinal of the entry among the part's connection points
    double dx = 0;        // exit point, mm
    double dy = 0;
    double turn = 0;            // travel heading at the exit, in (-180, 180]
    double length = 0;          // centre line through the part, mm
    std::size_t exit_point = 0; // index in the part's list of points
    double play_mm = 0;
    double play_deg = 0;
    int avoid = 0; // 4: an adapter between systems; | part_avoid_flags
    bool operator==(const PieceMove &) const = default;
};

enum class Fit : std::uint8_t { Exact = 0, WithinPlay = 1, WithinTolerance = 2 };

struct Solution {
    std::vector<PieceMove> pieces;                          // in laying order
    std::vector<std::pair<std::string, std::size_t>> parts; // (part number, port)
    double distance_mm = 0;                                 // chain end to the target position
    double heading_diff_deg = 0;                            // in [0, 180]
    double length_mm = 0;
    double play_mm = 0; // one play per joint, the closing one included
    double play_deg = 0;
    int avoid_sum = 0;
    bool s_curve = false; // curves to both sides
    Fit fit = Fit::Exact;
    bool operator==(const Solution &) const = default;
};

struct SolveResult {
    std::vector<Solution> solutions; // at most kSolutionsKept, best first
    bool budget_stop = false;        // the search ran out of steps before max_pieces
};

// 2 when the description names a special part (feeder, uncoupler, signal,
// bridge ...), plus 1 when the note says "discontinued".
int part_avoid_flags(const tracklib::PartEntry &entry);

// Normalised into (-180, 180].
double normalise_deg(double a);

// The moves of `system`'s parts under `options` (`only`, `turnouts`), in
// preference order, one move per distinct geometry. None for an unknown system.
std::vector<PieceMove> candidates(const tracklib::Library &lib, std::string_view system,
                                  const SolveOptions &options);

// Chains from `start` to `target` (which points out of the other end).
// Pure: reads the library only. `max_pieces` and `budget` are clamped.
SolveResult solve_pieces(const tracklib::Library &lib, std::string_view system, const Pose &start,
                         const Pose &target, double tolerance_mm, double tolerance_deg,
                         const SolveOptions &options);

// How a solution fits, for the connect dialog and the connect warning:
// "exact", "fits within play (0.3 of 1.0 mm)" or "0.4 mm, 0.2° off".
std::string fit_text(const Solution &s);

} // namespace connect

namespace combos {

// Every readable "*.json" of the folder, each with its `file`, sorted by the
// lower-cased name (ties in listing order). Unreadable files are skipped.
std::vector<Combination> load_all();

// The combination's JSON text as its file holds it: two-space indent,
// `description`, `flex` and `gaps` only when not empty, a final line feed.
std::string file_text(const Combination &c);

// Writes a new file "<slug>.json" (or "<slug>-2.json", "-3" … when taken),
// created exclusively so that no file is ever overwritten; the path written.
// A number that is not finite is refused and nothing is written.
[[nodiscard]] Result<std::filesystem::path> save(const Combination &c);

// A crossover and a ladder of four turnouts for the system, when its parts
// allow; built in a scratch layout.
std::vector<Combination> suggestions(const tracklib::Library &lib, std::string_view system);

// Where the captured track's anchor frame lies in the layout: the anchor
// node's position and height, and the heading into the selection.
struct Anchor {
    double x = 0;
    double y = 0;
    double heading = 0;
    double z = 0;
    bool operator==(const Anchor &) const = default;
};

// The selected pieces (widened to whole pieces), flex and gaps relative to
// an end of the selection. `systems` are tried first for a part's system.
[[nodiscard]] Result<std::pair<Combination, Anchor>>
from_selection_anchored(const Layout &l, const tracklib::Library &lib, const std::vector<std::string> &systems,
                        const std::set<std::string> &selection, std::string_view name);
[[nodiscard]] Result<Combination> from_selection(const Layout &l, const tracklib::Library &lib,
                                                 const std::vector<std::string> &systems,
                                                 const std::set<std::string> &selection, std::string_view name);

} // namespace combos

namespace bridges {

// (maker, kit) of every ramp or bridge kit of the built-in kit files, in
// library order and file order. The user's kits are not listed.
std::vector<std::pair<std::string, const tracklib::Kit *>> bridge_kits();

// Whether the middle of the span lies on one of the listed edges of its
// run, within 1e-6 mm of the edge's stretch of the run.
bool centred_on(const BridgeSpan &span, const std::set<std::string, std::less<>> &listed);

} // namespace bridges

namespace lineside {

// Kilometre boards along the whole run of the edge, at k/2, 3k/2 ... for
// the spacing k.
std::vector<Building> km_post_at(const Layout &l, std::string_view edge_id, bool right);
// A whistle board at `offset` mm from end a of the edge, on the left of its
// run's direction when `left`, else on the right, facing trains that pass
// it on their right; none when the edge is in no run.
std::optional<Building> whistle_board_at(const Layout &l, std::string_view edge_id, double offset,
                                         bool left);

} // namespace lineside

} // namespace cv::edit
