#pragma once
// Ring positions of a turntable for the ends of its part, the heading
// changes of a chain of solver pieces, and the candidate points of a square
// ring around a module's wanted position.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::edit::turntable {

struct RingEnd {
    Vec2 pos;
    bool used = false; // only used ends get a position
};

struct Ring {
    Vec2 centre;
    double heading_deg = 0;
};

// For each used end, the nearest of `n` positions spread evenly over 360°
// (halves away from zero); 0 for n = 0 or a value that is not a number.
std::vector<unsigned> ring_index(const std::vector<RingEnd> &ends, const Ring &ring, unsigned n);

} // namespace cv::edit::turntable

namespace cv::edit::connect {

// The heading changes (degrees) of the chain's pieces that turn by more
// than 0.01°, in chain order; `heading_changes` holds one per solver piece
// and every chain index is below its size.
std::vector<double> chain_turns(const std::vector<std::size_t> &chain, const std::vector<double> &heading_changes);

} // namespace cv::edit::connect

namespace cv::edit::modules {

// The 8n points of ring n (ring 0: the centre alone; negative: none),
// column by column from i = -n, each column from j = -n up.
std::vector<Vec2> free_spot_ring(std::int32_t n, Vec2 centre, double step);

} // namespace cv::edit::modules
