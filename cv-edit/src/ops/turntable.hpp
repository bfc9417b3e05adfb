#pragma once
// Turntables: a library part of kind turntable laid as a table record with
// a fixed pattern of track around its centre: 48 stops 7.5° apart, a pit
// node at every stop, a bridge edge from each stop across the centre to the
// opposite one, and a short ring track out to the ring at each stop that
// carries outgoing track. Millimetres and degrees.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::turntable {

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

struct Placed {
    std::string table;
    std::vector<std::string>
        edges; // the 48 bridges in stop order, then the ring tracks in stop-list order
    bool operator==(const Placed &) const = default;
};

// Lays the turntable of `place`, or lays the table named by `place.id` again
// (its old track removed first; refused while other track hangs on a ring
// track that would go).
[[nodiscard]] Result<Placed> place_ring(Layout &l, const tracklib::Library &lib,
                                        const Place &place);

// The command: "Place turntable <part>" with the new edges.
[[nodiscard]] Result<EditOutcome> place_turntable(Layout &l, const tracklib::Library &lib,
                                                  const PlaceTurntable &cmd);

} // namespace cv::edit::turntable
