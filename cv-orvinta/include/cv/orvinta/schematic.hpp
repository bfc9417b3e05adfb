#pragma once
// Orvinta's drawn track plan: the directions of its square grid (y grows to
// the south) and the straight piece of drawn track the drawing writes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "cv/json/value.hpp"

namespace cv::ov {

// The eight neighbours of a cell; the opposite of d is d xor 4.
enum class CellDir : std::uint8_t { n, ne, e, se, s, sw, w, nw };

inline CellDir opposite(CellDir d) { return static_cast<CellDir>(static_cast<std::uint8_t>(d) ^ 4u); }

// Exactly one of "n", "ne", "e", "se", "s", "sw", "w", "nw".
std::optional<CellDir> parse_direction(std::string_view text);
std::string_view direction_text(CellDir d);
// (dx, dy) of one step.
std::pair<std::int64_t, std::int64_t> step_of(CellDir d);

// {"placement_id", "element_type": "core.track", "panel", "geometry":
// {"cell": [x, y]}, "form": "straight", "orientation": "ew" for e and w,
// else "ns"}.
json::Value straight_track_placement(std::string_view panel, std::string_view placement_id, std::int64_t x,
                                     std::int64_t y, CellDir d);

} // namespace cv::ov
