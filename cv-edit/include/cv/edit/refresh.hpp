#pragma once
// What the editor derives again when a layout has been read from a file:
// grade slopes for files written without them, sections split at rail
// gaps, and kit bridges laid along the track that names them.

#include <cstddef>

#include "cv/layout/layout.hpp"

namespace cv::edit {

struct DerivedCounts {
    std::size_t sections_split = 0;
    std::size_t bridges_refitted = 0; // kit bridge and ramp pieces laid
    bool operator==(const DerivedCounts &) const = default;
};

// Changes `l` in place; never fails. The grades are refitted (tolerance
// 0 mm) only when no edge has a slope yet and some edge climbs by more
// than 1e-9 mm; that refit is not counted.
DerivedCounts refresh_derived(Layout &l);

} // namespace cv::edit
