#pragma once
// The key by which pieces are counted, for callers that read each edge's key
// in a pass of their own over the edges: on a large plan, each pass over the
// edge records costs their cache misses.

#include <cstddef>
#include <string_view>
#include <vector>

#include "cv/layout/track.hpp"

namespace cv::edit::detail {

// A piece's counting key: "<plan>:<index>" (the index alone for the own
// plan) or a flex id, held as the text's parts so that no text is built.
// A flex id that reads as such a text is the same key. Views into the edge.
struct PieceKey {
    std::string_view plan;
    std::size_t index = 0;
    bool numbered = false; // false: `plan` is the whole text
    auto operator<=>(const PieceKey &) const = default;
};

PieceKey piece_key(const Edge &e);
// How many distinct keys.
std::size_t distinct_pieces(std::vector<PieceKey> keys);

} // namespace cv::edit::detail
