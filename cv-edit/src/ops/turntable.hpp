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

#include "cv/edit/routines.hpp"
#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit::turntable {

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
