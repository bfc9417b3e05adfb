#pragma once
// Closing a gap between two track ends with library pieces: the moves one
// system's parts offer and the search for chains of them. Millimetres and
// degrees; headings point in the direction in which track continues.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::connect {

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

// Closes the gap between two open ends: with one flex track bent between
// them ("Connect with flex", a warning when it bends below the layout's
// minimum radius), or with the chosen solution of the piece solver, placed
// from `a` and joined to `b` ("Connect with <parts>").
[[nodiscard]] Result<EditOutcome> connect_ends(Layout &l, const tracklib::Library &lib,
                                               const EdgeEnd &a, const EdgeEnd &b,
                                               const ConnectHow &how);

// Lays a second track beside the run that holds `edge_id`, `spacing_mm`
// between the centres, right of the run's direction for `side` >= 0 and
// left for a negative one: a piece of `system` where one has the offset
// shape exactly, flex elsewhere. The new track takes the heights of the
// track it follows and the layer of the run's first edge.
[[nodiscard]] Result<EditOutcome> parallel(Layout &l, const tracklib::Library &lib,
                                           std::string_view edge_id, double side,
                                           double spacing_mm, std::string_view system);

// The commands.
[[nodiscard]] Result<EditOutcome> connect_op(Layout &l, const tracklib::Library &lib,
                                             const Extensions &ext, const Connect &c);
[[nodiscard]] Result<EditOutcome> parallel_op(Layout &l, const tracklib::Library &lib,
                                              const Extensions &ext, const Parallel &c);

} // namespace cv::edit::connect
