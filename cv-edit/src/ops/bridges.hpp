#pragma once
// Bridge and ramp kit pieces laid along chosen track: a bridge kit spans a
// gap side by side, ramp pieces fill a graded incline one after the other,
// chosen by the track's curvature. Millimetres along the track runs.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/bridges.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"
#include "cv/tracklib/kit_file.hpp"

namespace cv::edit::bridges {

// Most pieces one fitting lays: a span of absurd length from a file cannot
// fill the layout with millions of records.
inline constexpr std::size_t kMaxKitPieces = 10000;

// The piece of `length` mm centred `distance` mm along the run, with no id.
Bridge bridge_at(const Layout &l, const TrackRun &run, double distance, const KitRef &kit,
                 double length);

// The ids of the placed pieces, in the order given, that are centred on one
// of the listed edges.
std::vector<std::string> kits_on_run(const std::vector<BridgeSpan> &spans,
                                     const std::set<std::string, std::less<>> &listed);

// Removes the bridges whose span's middle lies on one of `edges`, and clears
// those edges' `support`. Returns how many bridges went.
std::size_t remove_bridges_on(Layout &l, const std::vector<std::string> &edges);

// Lays kit pieces along the listed edges, after removing the bridges on
// them: `kit` side by side over each stretch, or without a kit ramp pieces
// by curvature (of `maker` when it makes any). Returns the pieces laid, or
// "<maker> <part_no> is no bridge or ramp piece in the library" with the
// layout unchanged.
[[nodiscard]] Result<std::size_t> fit_kit(Layout &l, const std::vector<std::string> &edges,
                                          const std::optional<KitRef> &kit,
                                          const std::optional<std::string> &maker);

// Replaces the pieces of every edge whose `support` names a known kit by a
// fresh fitting of that kit; those edges are no longer drawn as bridges of
// their own. Returns the pieces laid.
std::size_t refit_kit_bridges(Layout &l);

} // namespace cv::edit::bridges
