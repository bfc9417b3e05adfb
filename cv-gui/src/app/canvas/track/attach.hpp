#pragma once
// Which open end a part or a piece of flex dragged from the palette
// attaches to, and the ghost of a part placed without changing the layout.
// Plan mm and degrees; screen points are divided by the view's zoom. The
// open ends come from `tools::open_end_poses` (canvas/track/snap.hpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/canvas/track/snap.hpp"
#include "cv/base/result.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

class Editor;

namespace tools {

// An end this close to the pointer (points) scores half its distance.
inline constexpr double kNearPt = 48;
// A ghost or flex this close scores its distance: max(16 points, 20 mm).
inline constexpr double kAlongPt = 16, kAlongMinMm = 20;
// Ends farther from the pointer get no ghost.
inline constexpr double kPreviewReachMm = 1500;
// A dragged flex card without a flex product lays this much.
inline constexpr double kFlexDropDefaultMm = 500;

using Ghost = std::vector<std::vector<Vec2>>;

// An end that may take track: its node exists and is not hidden.
bool end_usable(const Editor &ed, const EdgeEnd &end);

// The part placed at `end` or else at `pose` (neither: "nowhere") in a
// scratch result: its drawn paths. The placing's message on failure.
Result<Ghost> part_preview(const Editor &ed, std::string_view system, std::string_view part_no,
                           const std::optional<EdgeEnd> &end, const std::optional<Pose> &pose,
                           std::size_t port);

// Smallest distance from the point to a segment of the ghost; infinity for
// a ghost without segments.
double ghost_distance(const Ghost &ghost, Vec2 p);

// The usable open end a part dropped at `p` attaches to: an end within 48
// points scores half its distance, a ghost within the along radius its
// distance to `p`; the smallest score wins, the earlier end on a tie.
std::optional<EdgeEnd> attach_end_for_part(const Editor &ed, std::string_view system,
                                           std::string_view part_no, Vec2 p, std::size_t port);

// The same for a straight flex of `length_mm` laid out of each end.
std::optional<EdgeEnd> attach_end_for_flex(const Editor &ed, Vec2 p, double length_mm);

} // namespace tools
} // namespace cv::gui
