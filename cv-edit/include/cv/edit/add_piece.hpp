#pragma once
// Placing one library piece into a layout, at an open end or at a free
// pose: its nodes, edges, turnouts and track ends, and its `added` entry in
// the plan edits. Also the ids of added pieces and of other numbered
// records, and fitting a part at a pose without changing the layout (the
// canvas's hover preview).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/place.hpp"

namespace cv::edit {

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

// Places the piece and records it in `plan_edits.added` (replacing an entry
// of the same id). The ids of its edges, in road order. Fails before any
// change; callers still work on a copy.
[[nodiscard]] Result<std::vector<std::string>> add_piece(Layout &l, const tracklib::Library &lib,
                                                         const AddedPiece &piece);

// The number n of a piece id "p<n>": decimal digits without sign or leading
// zeros, small enough that the source index 1000000 + n fits. Anything else
// fails "added piece id must be p<n>", so that "p07" never aliases "p7".
[[nodiscard]] Result<std::size_t> piece_number(std::string_view id);

} // namespace add_piece

// The first "p<n>", n = 1, 2, …, that no added piece has as its id, no edge
// has as its id or before a ".", and no node has before a ":".
std::string next_piece_id(const Layout &l);

// The prefix followed by the smallest n >= 1 that no record has as its id
// ("tpl01" does not block "tpl1").
template <class R>
std::string next_free_id(std::string_view prefix, const std::vector<R> &records) {
    std::unordered_set<std::string_view> used;
    for (const R &r : records)
        used.insert(r.id);
    for (std::size_t n = 1;; ++n) {
        std::string id = std::string(prefix) + std::to_string(n);
        if (!used.contains(id))
            return id;
    }
}

} // namespace cv::edit
