#pragma once
// The part-number labels of a layout's pieces, one per piece: what the plan
// shows with "Part numbers" on and what the printed plan writes.

#include <cstddef>
#include <string>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
}

namespace cv::gui {

struct PartLabel {
    std::vector<std::string> edges;      // ids of the piece's edges, in layout order
    std::vector<std::size_t> edge_index; // their positions in the layout's edges
    std::string text;
    Vec2 position; // mm, the middle of the piece's longest edge
    double heading_deg = 0;
    double length_mm = 0; // of that edge
    bool operator==(const PartLabel &) const = default;
};

// Pieces keyed "flex:<flex id>", "<plan>:<index>" (or "<index>") or the
// edge id, in key order; a piece without a part number gets no label.
std::vector<PartLabel> part_number_labels(const Layout &layout);

} // namespace cv::gui
